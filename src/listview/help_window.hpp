#pragma once
// The help window of the list: the command keys, until a key is pressed.
#include <cstdint>

namespace listview {

// Shows the help until a key with a scan code arrives, then gives the screen
// back. The key is handed out to be acted on as if pressed on the list; Esc
// only closes the help and comes out as no key (both codes 0). shift holds
// the shift flags read with the key.
void show_help(std::uint8_t& character, std::uint8_t& scan_code, std::uint8_t& shift);

}  // namespace listview
