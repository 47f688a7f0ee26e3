#pragma once
// Making another drive current for the tree browser: a small dialog in which
// one key names the drive, or at once for a digit key pressed in the browser.
#include <cstdint>

namespace dirselect {

inline constexpr int drive_changed = 1;    // possibly to the same drive
inline constexpr int drive_unchanged = 9;

// direct 0: the dialog (Esc leaves it, Enter keeps the current drive, a
// letter or a digit 1-9 for A:-I: picks one). Otherwise key is the scan code
// of the digit key 1-9 (02h-0Ah) that names drive A:-I:. The drive becomes
// current only when DOS can read its current directory; the dialog says so
// when it cannot, the direct form stays silent.
int choose_drive(int direct, std::uint8_t key);

}  // namespace dirselect
