/*
 * Splits a switch group into letter-and-number pairs and answers lookups on the collected set. The
 * caller strips the dash, parses the group and passes the result to add; value and has go through
 * find. Letters are kept as written, so whether case matters is settled at each lookup.
 */
#include "machine/tools/switches.hpp"

#include <algorithm>

namespace machine {

namespace {

bool is_letter(char c) { return (c >= 'a' && c <= 'z') || (c >= 'A' && c <= 'Z'); }
bool is_digit(char c) { return c >= '0' && c <= '9'; }
char lower(char c) { return (c >= 'A' && c <= 'Z') ? static_cast<char>(c - 'A' + 'a') : c; }

bool same_letter(char a, char b, bool match_case) { return match_case ? a == b : lower(a) == lower(b); }

}  // namespace

std::optional<std::vector<Switch>> parse_switch_group(std::string_view group) {
    std::vector<Switch> out;
    for (std::size_t i = 0; i < group.size();) {
        if (!is_letter(group[i])) return std::nullopt;
        Switch s;
        s.letter = group[i++];
        if (i < group.size() && is_digit(group[i])) {
            // Zero replaces the -1 that marks a bare letter, so "m0" and "m" stay distinct.
            s.value = 0;
            // A number longer than any switch takes means a typing error, not
            // an overflow.
            for (int digits = 0; i < group.size() && is_digit(group[i]); ++i, ++digits) {
                // Four digits pass and a fifth rejects the whole group: "x9999" gives 9999,
                // "x10000" gives nothing.
                if (digits == 4) return std::nullopt;
                s.value = s.value * 10 + (group[i] - '0');
            }
        }
        out.push_back(s);
    }
    return out;
}

bool is_switch_word(std::string_view word) { return word.size() >= 2 && word[0] == '-'; }

void Switches::add(std::span<const Switch> group) {
    for (const Switch& s : group) {
        // Case counts here, whatever the later lookup does: "m" and "M" are held as two entries.
        auto same = std::find_if(switches_.begin(), switches_.end(), [&](const Switch& o) { return o.letter == s.letter; });
        if (same != switches_.end())
            *same = s;
        else
            switches_.push_back(s);
    }
}

const Switch* Switches::find(char letter, bool match_case) const {
    // The last one written wins when case is ignored and both cases are there.
    const Switch* found = nullptr;
    for (const Switch& s : switches_)
        if (same_letter(s.letter, letter, match_case)) found = &s;
    // The pointer refers into switches_, so a later add may leave it dangling.
    return found;
}

int Switches::value(char letter, int when_absent, int when_bare, bool match_case) const {
    const Switch* s = find(letter, match_case);
    if (!s) return when_absent;
    // A stored 0 is a real number; only the negative mark counts as bare.
    return s->value < 0 ? when_bare : s->value;
}

const Switch* Switches::first_unknown(std::string_view known, bool match_case) const {
    for (const Switch& s : switches_) {
        const bool listed = std::any_of(known.begin(), known.end(), [&](char k) { return same_letter(s.letter, k, match_case); });
        if (!listed) return &s;
    }
    return nullptr;
}

std::string switch_text(const Switch& s) {
    std::string out(1, s.letter);
    if (s.value >= 0) out += std::to_string(s.value);
    return out;
}

}  // namespace machine
