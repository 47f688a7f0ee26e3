#pragma once
// A C stream that closes itself.
#include <cstdio>
#include <memory>

namespace frontends {

struct CFileCloser {
    void operator()(std::FILE* f) const { std::fclose(f); }
};
using CFile = std::unique_ptr<std::FILE, CFileCloser>;

}  // namespace frontends
