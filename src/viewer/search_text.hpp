#pragma once
// The viewer's string search within one display line: a match starts only at
// a character boundary (never on the second byte of a double-byte
// character), and bytes compare exactly.
#include <string_view>

namespace viewer {

bool contains_at_boundary(std::string_view text, std::string_view pattern);

}  // namespace viewer
