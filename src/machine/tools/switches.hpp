#pragma once
// Switch groups of the archiver stand-ins: "-m0x1p" is m0, x1 and p, each a
// letter with an optional number after it.
#include <optional>
#include <span>
#include <string>
#include <string_view>
#include <vector>

namespace machine {

struct Switch {
    char letter = 0;  // as written; each program decides whether case matters
    int value = -1;   // the digits after the letter, -1 when there are none
};

// A group without its leading dash. Empty when a character is neither a
// letter nor a digit following one ("m0x?" or "0m").
std::optional<std::vector<Switch>> parse_switch_group(std::string_view group);

// A word that holds switches: "-" and at least one character. A "/" never
// starts one: "/HOME/A.LZH" is a path on C:.
bool is_switch_word(std::string_view word);

class Switches {
public:
    // Adds the switches of one group; a later one of the same letter wins.
    void add(std::span<const Switch> group);
    // The switch, letter compared with or without case.
    const Switch* find(char letter, bool match_case = false) const;
    bool has(char letter, bool match_case = false) const { return find(letter, match_case) != nullptr; }
    // The number of a switch; `when_bare` when it has none, `when_absent` when
    // it is not there.
    int value(char letter, int when_absent, int when_bare, bool match_case = false) const;
    // The first switch whose letter is not among `known` (compared without
    // case unless match_case), or null.
    const Switch* first_unknown(std::string_view known, bool match_case = false) const;
    std::span<const Switch> all() const { return switches_; }

private:
    std::vector<Switch> switches_;
};

// "m0" for messages about a switch.
std::string switch_text(const Switch& s);

}  // namespace machine
