#pragma once
// The program's answer to DOS's critical-error call (INT 24h): a Japanese box
// over the screen with R (retry) and A (give up), and an unannounced X that
// ends the program.
#include <array>
#include <cstdint>
#include <string_view>

namespace console {

// What DOS is told (AL on return from INT 24h).
inline constexpr int critical_ignore = 0;
inline constexpr int critical_retry = 1;
inline constexpr int critical_abort = 2;

// error_code: the low byte of DI on entry; ax: AL the drive (0 = A:).
int critical_error_handler(int error_code, std::uint16_t ax);

// Points INT 24h at the handler for the rest of the run.
void install_critical_error_handler();

// The message line of each DOS error code 0-12, Shift-JIS.
extern const std::array<std::string_view, 13> critical_messages;

}  // namespace console
