#pragma once
// The result codes DOS gives a program, and the error codes of the
// critical-error call (INT 24h) with the answers its handler may give.
#include <cstdint>

namespace machine {

enum class DosError : std::uint16_t {
    ok = 0,
    invalid_function = 1,
    file_not_found = 2,
    path_not_found = 3,
    too_many_open_files = 4,
    access_denied = 5,
    invalid_handle = 6,
    invalid_access = 12,
    invalid_drive = 15,
    current_directory = 16,  // removing a current directory
    not_same_device = 17,
    no_more_files = 18,
    write_protected = 19,
    drive_not_ready = 21,
    write_fault = 29,
    read_fault = 30,
    general_failure = 31,
    file_exists = 80,
    fail_on_int24 = 83,  // the critical-error handler answered fail
};

constexpr std::uint16_t code(DosError e) { return static_cast<std::uint16_t>(e); }
constexpr bool failed(DosError e) { return e != DosError::ok; }

// The low byte of DI on entry to INT 24h.
enum class CriticalError : std::uint8_t {
    write_protected = 0,
    unknown_unit = 1,
    drive_not_ready = 2,
    write_fault = 10,
    read_fault = 11,
    general_failure = 12,
};

// AL on return from INT 24h.
enum class CriticalAnswer : std::uint8_t {
    ignore = 0,
    retry = 1,
    abort = 2,
    fail = 3,
};

// AH bits on entry to INT 24h (disk errors: bit 7 clear).
namespace critical_flags {
inline constexpr std::uint8_t write = 0x01;
inline constexpr std::uint8_t area_directory = 0x04;  // bits 1-2: 2 = directory
inline constexpr std::uint8_t area_data = 0x06;       // bits 1-2: 3 = data
inline constexpr std::uint8_t fail_allowed = 0x08;
inline constexpr std::uint8_t retry_allowed = 0x10;
inline constexpr std::uint8_t ignore_allowed = 0x20;
}  // namespace critical_flags

// How a host error number reaches the program: as a plain DOS result, or
// through the critical-error call first.
struct HostErrorMapping {
    DosError result;
    bool critical;
    CriticalError critical_code;  // meaningful when critical
};

// `writing`: the operation changes the disk (tells a read fault from a
// write fault); `missing`: what ENOENT means here (file or path not found).
HostErrorMapping map_host_error(int host_errno, bool writing, DosError missing = DosError::file_not_found);

}  // namespace machine
