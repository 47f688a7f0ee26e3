#include "console/sjis_text.hpp"

#include "state/settings.hpp"

namespace console {

namespace {

template <char From, char To>
char* map_letters(char* s) {
    for (char* p = s; *p != '\0'; ++p) {
        if (is_lead_byte(static_cast<std::uint8_t>(*p))) {
            // The trail byte may look like a letter; it is part of the character.
            if (*++p == '\0') break;
            continue;
        }
        if (*p >= From && *p <= From + 25) *p = static_cast<char>(*p - From + To);
    }
    return s;
}

}  // namespace

char* sjis_upper(char* s) { return map_letters<'a', 'A'>(s); }

char* sjis_lower(char* s) { return map_letters<'A', 'a'>(s); }

void format_entry_name(std::span<char, 14> out, const char* name, char case_flag) {
    constexpr std::size_t last = 13;  // the terminator goes here at the latest
    std::size_t n = 0;
    if (name[0] == '.') {
        while (n < last && name[n] != '\0') out[n] = name[n], ++n;
    } else {
        const char* p = name;
        while (n < last && *p != '\0' && *p != '.') out[n++] = *p++;
        if (*p == '.') {
            while (n < 8) out[n++] = ' ';
            out[8] = '.';
            n = 9;
            ++p;
            for (int k = 0; k < 3 && *p != '\0'; ++k) out[n++] = *p++;
        }
    }
    out[n] = '\0';
    if (case_flag != state::names_upper) sjis_lower(out.data());
}

}  // namespace console
