#pragma once
// What the harnesses share: a check that ends the run as a crash (so that
// libFuzzer keeps the input), the input as text, and a machine over a
// scratch drive for code that reads through DOS.
#include <cstddef>
#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <span>
#include <string_view>

#include "machine/pc/machine.hpp"
#include "support/host_dir.hpp"

#define FUZZ_CHECK(condition)                                                                  \
    do {                                                                                       \
        if (!(condition)) {                                                                    \
            std::fprintf(stderr, "%s:%d: check failed: %s\n", __FILE__, __LINE__, #condition); \
            std::abort();                                                                      \
        }                                                                                      \
    } while (0)

namespace fuzz {

inline std::string_view text(const std::uint8_t* data, std::size_t size) {
    return {reinterpret_cast<const char*>(data), size};
}

// True when a NUL ends the text within the buffer.
inline bool terminated(std::span<const char> buffer) {
    return std::memchr(buffer.data(), '\0', buffer.size()) != nullptr;
}

// A machine with drive C: over a scratch directory, made once per process.
class MachineOnDrive {
public:
    MachineOnDrive() : machine_(config(drive_)), scope_(machine_) {}
    machine::Machine& machine() { return machine_; }
    testing_support::HostDir& drive() { return drive_; }

private:
    static machine::MachineConfig config(const testing_support::HostDir& drive) {
        machine::MachineConfig cfg;
        cfg.dos.drives = {{'C', drive.str()}};
        cfg.dos.host_working_directory = drive.str();
        return cfg;
    }
    testing_support::HostDir drive_;
    machine::Machine machine_;
    machine::MachineScope scope_;
};

}  // namespace fuzz
