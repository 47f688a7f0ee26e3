#pragma once
// The small boxes the whole program uses.
namespace listview {

// Message numbers of show_error.
inline constexpr int message_not_lzh = 0;
inline constexpr int message_not_arc = 1;
inline constexpr int message_not_zip = 2;
inline constexpr int message_no_drive = 3;
inline constexpr int message_scan_interrupted = 4;
inline constexpr int message_file_not_found = 5;

// Shows fixed message number (0-5) and waits for a key.
void show_error(int number);
// The wait box; returns at once.
void show_wait();

}  // namespace listview
