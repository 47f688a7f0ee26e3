#pragma once
// DOS string output (function 09h) for the program's few console texts.
#include <string_view>

namespace console {

// Prints text through the machine's console device; DOS would stop at the
// "$" that ends the string, so the text is given without it.
void dos_print(std::string_view text);

}  // namespace console
