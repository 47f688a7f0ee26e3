/*
 * Decides whether a ZIP name is UTF-8: the flag settles it alone, otherwise the host must be Unix
 * or macOS and the bytes must pass the check.
 */
#include "formats/zip_names.hpp"

namespace formats {

bool is_valid_utf8(std::string_view text) {
    for (std::size_t i = 0; i < text.size();) {
        const auto b = static_cast<std::uint8_t>(text[i]);
        std::size_t more;
        // The lead byte tells how many bytes follow: E3h 81h 82h gives more = 2, so i moves on by
        // 3.
        if (b < 0x80) more = 0;
        else if (b >= 0xC2 && b <= 0xDF) more = 1;
        else if ((b & 0xF0) == 0xE0) more = 2;
        else if (b >= 0xF0 && b <= 0xF4) more = 3;
        else return false;
        if (text.size() - i - 1 < more) return false;
        for (std::size_t k = 1; k <= more; ++k)
            if ((static_cast<std::uint8_t>(text[i + k]) & 0xC0) != 0x80) return false;
        i += more + 1;
    }
    return true;
}

bool zip_name_is_utf8(std::uint16_t flags, std::uint8_t made_on, std::string_view name) {
    if (flags & zip::flag_utf8) return true;
    if (made_on != zip::host::unix && made_on != zip::host::macos) return false;
    bool non_ascii = false;
    for (char c : name) non_ascii |= static_cast<std::uint8_t>(c) >= 0x80;
    return non_ascii && is_valid_utf8(name);
}

}  // namespace formats
