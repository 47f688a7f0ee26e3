#pragma once
// A key script for the scripted front end: words separated by blanks.
//   key names      Esc Enter F1 a A / Ctrl+E Shift+Down Alt+X ...
//   "text"         typed character by character ("" inside is one quote);
//                  Japanese (UTF-8) arrives as its Shift-JIS bytes
//   Shift          a Shift key held with no other key
//   snap           writes a dump of the screen
//   wait:N         N timer ticks pass
#include <stdexcept>
#include <string>
#include <string_view>
#include <vector>

#include "machine/pc/keyboard.hpp"

namespace frontends {

struct ScriptPosition {
    unsigned line = 1;
    unsigned column = 1;  // in characters, 1-based
    friend bool operator==(ScriptPosition, ScriptPosition) = default;
};

struct ScriptWord {
    enum class Kind { key, text, shift, snap, wait };
    Kind kind = Kind::key;
    // key: the one keystroke. text: one entry per character, holding the
    // keystrokes that type it (two for a double-byte character).
    std::vector<std::vector<machine::KeyStroke>> characters;
    unsigned ticks = 0;  // wait
    std::string spelling;
    ScriptPosition at;
};

using KeyScript = std::vector<ScriptWord>;

// A script that cannot be run; the message names the word and where it is.
class ScriptError : public std::runtime_error {
public:
    using std::runtime_error::runtime_error;
};

KeyScript parse_key_script(std::string_view text);

}  // namespace frontends
