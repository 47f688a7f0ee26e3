#pragma once
// The small boxes the whole program uses: a yes/no question, the error box
// with its six fixed messages, and the wait box.
#include <cstdint>

namespace listview {

// Message numbers of show_error.
inline constexpr int message_not_lzh = 0;
inline constexpr int message_not_arc = 1;
inline constexpr int message_not_zip = 2;
inline constexpr int message_no_drive = 3;
inline constexpr int message_scan_interrupted = 4;
inline constexpr int message_file_not_found = 5;
inline constexpr int message_count = 6;

// The answers of ask_yes_no: the scan codes of Y and N.
inline constexpr int answer_yes = 0x15;
inline constexpr int answer_no = 0x31;

// Asks message (NUL-terminated Shift-JIS) under title with the buttons
// Y and N, Yes selected first; the screen under the box is given back.
// Returns answer_yes or answer_no.
int ask_yes_no(const char* message, const char* title);

// Shows fixed message number (0-5) and waits for a key; the screen under
// the box is given back.
void show_error(int number);

// The wait box; returns at once and saves nothing.
void show_wait();

}  // namespace listview
