#pragma once
// Adapting the program to the DOS it runs under: double-byte mode, the DOS
// version, the resident signatures in front of DOS and behind INT EBh (the
// directory monitor), two name helpers and DOS's Ctrl-Break checking.
#include <cstdint>
#include <span>
#include <string_view>

namespace console {

// Sets the BIOS byte 0040:00D0 and, from DOS 4 on, DOS's lead-byte table.
// Never switched back.
void enable_dbcs_mode();

// The true major version (3306h), or 30h's answer on a DOS that lacks 3306h.
std::uint8_t dos_major_version();

// 1 when "QRVWU" stands at offsets 0153h-0157h of the INT 21h handler's segment.
int qrvwu_present();

// The directory monitor's recording flag; nothing without its "KIVO" block.
void monitor_set_recording(std::uint16_t on);
// 1 (and the flag cleared) when the monitor records and says the drive
// (0 = A:) changed; 0 otherwise.
int monitor_drive_changed(int drive);

// Overwrites the last path component (after the last "\" that is not a
// trail byte, else after the last ":") with name; with neither, the path
// becomes the name. Never writes past the buffer; the result stays
// zero-terminated.
void replace_file_name(std::span<char> path, std::string_view name);

// Every 05h byte up to the terminating zero becomes E5h.
void repair_e5(std::span<char> name);

// DOS's Ctrl-Break checking (function 33h): the state as it stands (DL of
// AL = 00h), checking switched off, and a kept state put back.
std::uint16_t get_break_state();
void break_checking_off();
void restore_break_state(std::uint16_t state);

}  // namespace console
