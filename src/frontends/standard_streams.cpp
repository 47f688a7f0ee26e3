#include "frontends/standard_streams.hpp"

#include <array>
#include <cstdio>
#include <istream>
#include <ostream>
#include <streambuf>

namespace frontends {

namespace {

// A stream buffer over a C stream: what goes through it keeps its order with
// what the C library itself writes there.
class CStreamBuffer : public std::streambuf {
public:
    explicit CStreamBuffer(std::FILE* file) : file_(file) {}

protected:
    int_type overflow(int_type c) override {
        if (traits_type::eq_int_type(c, traits_type::eof())) return traits_type::not_eof(c);
        return std::fputc(traits_type::to_char_type(c), file_) == EOF ? traits_type::eof() : c;
    }
    std::streamsize xsputn(const char* s, std::streamsize n) override {
        return static_cast<std::streamsize>(std::fwrite(s, 1, static_cast<std::size_t>(n), file_));
    }
    int sync() override { return std::fflush(file_) == 0 ? 0 : -1; }
    int_type underflow() override {
        const std::size_t n = std::fread(buffer_.data(), 1, buffer_.size(), file_);
        if (n == 0) return traits_type::eof();
        setg(buffer_.data(), buffer_.data(), buffer_.data() + n);
        return traits_type::to_int_type(buffer_[0]);
    }

private:
    std::FILE* file_;
    std::array<char, 4096> buffer_{};
};

}  // namespace

std::istream& standard_input() {
    static CStreamBuffer buffer(stdin);
    static std::istream stream(&buffer);
    return stream;
}

std::ostream& standard_output() {
    static CStreamBuffer buffer(stdout);
    static std::ostream stream(&buffer);
    return stream;
}

std::ostream& standard_error() {
    static CStreamBuffer buffer(stderr);
    static std::ostream stream(&buffer);
    return stream;
}

}  // namespace frontends
