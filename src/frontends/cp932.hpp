#pragma once
// UTF-8 to Shift-JIS (code page 932) for text typed into the machine.
#include <optional>
#include <string>
#include <string_view>

namespace frontends {

// Empty when some character has no Shift-JIS form or the input is not UTF-8.
std::optional<std::string> utf8_to_cp932(std::string_view utf8);

}  // namespace frontends
