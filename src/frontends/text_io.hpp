#pragma once
// Where the launcher's few texts go and where a key script on standard input
// comes from: a C stream or a string. No C++ stream is used for them: one
// would bring the C++ locale's machinery into the binary, and a start would
// relocate its tables for a run that writes nothing.
#include <cstdio>
#include <optional>
#include <string>
#include <string_view>

namespace frontends {

class TextSink {
public:
    virtual ~TextSink() = default;
    virtual void write(std::string_view text) = 0;
    virtual void flush() {}

    TextSink& operator<<(std::string_view text) {
        write(text);
        return *this;
    }
};

class TextSource {
public:
    virtual ~TextSource() = default;
    // Everything up to the end; empty when it cannot be read.
    virtual std::optional<std::string> read_all() = 0;
};

// Written straight through the C stream, with no buffer of its own, so that
// the text keeps its order with what the C library writes there.
class CStreamSink final : public TextSink {
public:
    explicit CStreamSink(std::FILE* file) : file_(file) {}
    void write(std::string_view text) override;
    void flush() override;

private:
    std::FILE* file_;
};

class CStreamSource final : public TextSource {
public:
    explicit CStreamSource(std::FILE* file) : file_(file) {}
    std::optional<std::string> read_all() override;

private:
    std::FILE* file_;
};

// Collects what is written, for a report that has to wait.
class StringSink final : public TextSink {
public:
    void write(std::string_view text) override { text_ += text; }
    const std::string& str() const { return text_; }

private:
    std::string text_;
};

}  // namespace frontends
