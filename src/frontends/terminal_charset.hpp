#pragma once
// The terminal's character set, as the locale names it. UTF-8 passes
// through; any other (EUC-JP, Shift-JIS ...) goes through iconv both ways.
#include <cstddef>
#include <map>
#include <memory>
#include <string>
#include <string_view>

namespace frontends {

class TerminalCharset {
public:
    // codeset as the C library names it ("UTF-8", "EUC-JP", "SHIFT_JIS").
    // One that iconv does not know is taken as UTF-8.
    explicit TerminalCharset(std::string_view codeset = "UTF-8");
    ~TerminalCharset();
    TerminalCharset(TerminalCharset&&) noexcept;
    TerminalCharset& operator=(TerminalCharset&&) noexcept;

    // The character set of the user's locale (LC_ALL, LC_CTYPE, LANG).
    static TerminalCharset from_locale();

    bool utf8() const { return converter_ == nullptr; }
    const std::string& name() const { return name_; }

    // Text for the terminal: UTF-8 converted; a character the terminal's set
    // lacks becomes fallback. Results are kept, so a cell's text is converted once.
    const std::string& encode(std::string_view utf8_text, std::string_view fallback = "?");

    // Terminal columns of one character once encoded, in a set other than
    // UTF-8: ASCII and half-width katakana one, everything else two, as a
    // terminal of a Japanese multi-byte set draws them; 0 when the set has
    // no form for it.
    int columns(std::string_view utf8_character);

    // The same for text seen once (a host program's console output); nothing kept.
    std::string convert(std::string_view utf8_text, std::string_view fallback = "?");

    // One character read from the terminal, starting at bytes[0] (a byte of
    // 80h or above), as UTF-8.
    struct Decoded {
        enum class Status { done, incomplete, invalid } status = Status::invalid;
        std::string utf8;
        std::size_t used = 0;  // bytes taken (done), or 1 to skip (invalid)
    };
    Decoded decode(std::string_view bytes);

private:
    struct Converter;
    std::string name_;
    std::unique_ptr<Converter> converter_;
    std::map<std::string, std::string, std::less<>> encoded_;
    std::map<std::string, int, std::less<>> columns_;
};

}  // namespace frontends
