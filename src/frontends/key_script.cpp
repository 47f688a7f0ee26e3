/*
 * Turns the text of a key script into a list of words, each already resolved to its keystrokes,
 * its tick count or its kind alone. parse_key_script moves one Reader over the text and skips
 * blanks; a word that opens with a quote goes to read_text, any other run of non-blanks to
 * classify. The first word that does not resolve throws ScriptError with its position, so the
 * caller gets a whole script or none.
 */
#include "frontends/key_script.hpp"

#include <cctype>
#include <charconv>

#include "frontends/key_names.hpp"
#include "machine/display/sjis.hpp"

namespace frontends {

namespace {

using machine::KeyStroke;

bool is_blank(char c) { return c == ' ' || c == '\t' || c == '\r' || c == '\n' || c == '\f' || c == '\v'; }

bool is_continuation(char c) { return (static_cast<unsigned char>(c) & 0xC0) == 0x80; }

bool same_letters(std::string_view a, std::string_view b) {
    if (a.size() != b.size()) return false;
    for (std::size_t i = 0; i < a.size(); ++i)
        if (std::tolower(static_cast<unsigned char>(a[i])) != std::tolower(static_cast<unsigned char>(b[i]))) return false;
    return true;
}

std::string where(const ScriptPosition& at) {
    return "line " + std::to_string(at.line) + ", column " + std::to_string(at.column) + ": ";
}

[[noreturn]] void fail(const ScriptPosition& at, const std::string& what) { throw ScriptError(where(at) + what); }

// peek and take do not test for the end, so callers check at_end first. Moving only through take
// keeps pos_ in step with i_.
class Reader {
public:
    explicit Reader(std::string_view text) : text_(text) {}

    bool at_end() const { return i_ >= text_.size(); }
    char peek() const { return text_[i_]; }
    ScriptPosition position() const { return pos_; }

    char take() {
        const char c = text_[i_++];
        if (c == '\n') {
            ++pos_.line;
            pos_.column = 1;
        } else if (!is_continuation(c)) {
            // Counted at a character's first byte only: a three-byte kana moves the column by one.
            ++pos_.column;
        }
        return c;
    }

    void skip_blanks() {
        while (!at_end() && is_blank(peek())) take();
    }

private:
    std::string_view text_;
    std::size_t i_ = 0;
    ScriptPosition pos_;
};

// The keystrokes of one character of a text word, given as UTF-8.
std::vector<KeyStroke> type_character(std::string_view utf8, const ScriptWord& word) {
    const auto quoted = "\"" + std::string(utf8) + "\" in " + word.spelling;
    const unsigned char first = static_cast<unsigned char>(utf8[0]);
    if (first < 0x20 || first == 0x7F) fail(word.at, "a control character in text " + word.spelling);
    if (first < 0x80) return {*key_stroke(utf8[0])};
    const auto sjis = machine::utf8_to_cp932(utf8);
    if (!sjis || sjis->empty()) fail(word.at, "no Shift-JIS form for " + quoted);
    // A character beyond ASCII that converts to a single ASCII byte is typed as that byte's key,
    // scan code included.
    if (sjis->size() == 1 && static_cast<unsigned char>((*sjis)[0]) < 0x80) {
        if (const auto key = key_stroke((*sjis)[0])) return {*key};
    }
    std::vector<KeyStroke> keys;
    // Each byte is a keystroke of its own with scan code 0: hiragana U+3042 gives 82h, then A0h.
    for (const char byte : *sjis) keys.push_back(KeyStroke{static_cast<std::uint8_t>(byte), 0, 0});
    return keys;
}

ScriptWord read_text(Reader& in) {
    ScriptWord word;
    word.kind = ScriptWord::Kind::text;
    word.at = in.position();
    std::string content;
    word.spelling += in.take();  // the opening quote
    for (;;) {
        // A newline ends the search too, so a forgotten quote is reported at its opening and does
        // not swallow the lines after it.
        if (in.at_end() || in.peek() == '\n') {
            fail(word.at, "text without its closing quote: " + word.spelling);
        }
        const char c = in.take();
        word.spelling += c;
        if (c == '"') {
            // A doubled quote is content: "a""b" holds a"b, and four quotes in a row hold one. Two
            // alone make a text with no characters.
            if (!in.at_end() && in.peek() == '"') {
                word.spelling += in.take();
                content += '"';
                continue;
            }
            break;
        }
        content += c;
    }
    if (!in.at_end() && !is_blank(in.peek())) {
        fail(word.at, "text must be followed by a blank: " + word.spelling + in.peek());
    }
    for (std::size_t i = 0; i < content.size();) {
        std::size_t n = 1;
        while (i + n < content.size() && is_continuation(content[i + n])) ++n;
        word.characters.push_back(type_character(std::string_view(content).substr(i, n), word));
        i += n;
    }
    return word;
}

ScriptWord classify(std::string spelling, ScriptPosition at) {
    ScriptWord word;
    word.spelling = std::move(spelling);
    word.at = at;
    // s views word.spelling, so the move has to come first and spelling must stay unchanged while
    // s is in use.
    const std::string_view s = word.spelling;
    if (same_letters(s, "snap")) {
        word.kind = ScriptWord::Kind::snap;
        return word;
    }
    if (same_letters(s, "Shift")) {
        word.kind = ScriptWord::Kind::shift;
        return word;
    }
    if (s.size() >= 5 && same_letters(s.substr(0, 5), "wait:")) {
        const std::string_view digits = s.substr(5);
        unsigned ticks = 0;
        const auto [end, ec] = std::from_chars(digits.data(), digits.data() + digits.size(), ticks);
        // from_chars stops at the first non-digit, so the end check refuses wait:12x; ec catches a
        // number too large for unsigned. wait:0 passes.
        if (digits.empty() || ec != std::errc{} || end != digits.data() + digits.size())
            fail(at, "wait needs a number of ticks: " + word.spelling);
        word.kind = ScriptWord::Kind::wait;
        word.ticks = ticks;
        return word;
    }
    const auto name = parse_key_name(s);
    if (!name) fail(at, "unknown word " + word.spelling);
    const auto key = key_stroke(*name);
    if (!key) fail(at, word.spelling + " gives no key on this keyboard");
    word.kind = ScriptWord::Kind::key;
    // Exactly one entry: NoneFrontEnd presses characters.front() for a key word without looking at
    // the size.
    word.characters.push_back({*key});
    return word;
}

}  // namespace

KeyScript parse_key_script(std::string_view text) {
    KeyScript script;
    Reader in(text);
    for (;;) {
        in.skip_blanks();
        if (in.at_end()) break;
        // Tested only where a word starts: a"b goes to classify whole.
        if (in.peek() == '"') {
            script.push_back(read_text(in));
            continue;
        }
        const ScriptPosition at = in.position();
        std::string spelling;
        while (!in.at_end() && !is_blank(in.peek())) spelling += in.take();
        script.push_back(classify(std::move(spelling), at));
    }
    return script;
}

}  // namespace frontends
