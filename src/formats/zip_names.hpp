#pragma once
// How a ZIP member's stored name is to be read. DOS and Windows archivers
// store the local code page (Shift-JIS on a Japanese machine); archivers on
// Unix and macOS store UTF-8 without always saying so.
#include <cstdint>
#include <string_view>

#include "formats/zip_layout.hpp"

namespace formats {

// True when the name is UTF-8: general-purpose flag bit 11 says so, or the
// member was made on Unix or macOS and the name is valid UTF-8 with at least
// one non-ASCII character. Names made anywhere else stay as stored.
bool zip_name_is_utf8(std::uint16_t flags, std::uint8_t made_on, std::string_view name);

bool is_valid_utf8(std::string_view text);

}  // namespace formats
