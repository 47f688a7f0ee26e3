#pragma once
// Standard input for a launch under test: a text, or (nothing) an input
// that cannot be read.
#include <optional>
#include <string>
#include <utility>

#include "frontends/text_io.hpp"

namespace testing_support {

class StringSource final : public frontends::TextSource {
public:
    explicit StringSource(std::optional<std::string> text = std::string()) : text_(std::move(text)) {}
    std::optional<std::string> read_all() override { return std::exchange(text_, std::string()); }

private:
    std::optional<std::string> text_;
};

}  // namespace testing_support
