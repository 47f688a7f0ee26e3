#pragma once
// The loop that polls the keyboard and passes each key down the key chain.
#include <cstdint>

namespace core {

// Entered once the list is drawn. Never returns: every way out (the quit
// keys, Back Space at the top depth, the exits of the commands) ends in
// shut_down.
[[noreturn]] void run_main_loop();

// Keeps the view of the list (cursor index, page, cursor cell) in the
// current depth's slot, for place_cursor to bring back after a re-read.
void save_view();

// Reads the current depth's archive again with the reader of its tool
// family; the reader's result.
std::int16_t read_catalogue_again();

}  // namespace core
