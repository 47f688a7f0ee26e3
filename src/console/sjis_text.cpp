#include "console/sjis_text.hpp"

#include "state/settings.hpp"

namespace console {

namespace {

template <char From, char To>
char* map_letters(char* s) {
    char* p = s;
    for (;;) {
        // Bytes below 80h never start a double-byte character: the common
        // all-ASCII name needs no class lookup.
        auto b = static_cast<std::uint8_t>(*p);
        while (b != 0 && b < 0x80) {
            if (static_cast<unsigned>(b - From) <= 25u) *p = static_cast<char>(b - From + To);
            b = static_cast<std::uint8_t>(*++p);
        }
        if (b == 0) break;
        if (is_lead_byte(b)) {
            // The trail byte may look like a letter; it is part of the character.
            if (*++p == '\0') break;
        }
        ++p;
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
