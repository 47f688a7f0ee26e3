#pragma once
// How the machine is set up: the launcher fills this from its options, a test
// sets what it needs. Each service keeps its own part.
#include <cstddef>
#include <ctime>
#include <optional>
#include <string>
#include <utility>
#include <vector>

namespace machine {

struct FontConfig {
    // Folder holding shnmk16, shnm8x16r and shnm8x16a (.pcf or .pcf.gz).
    std::string directory = "/usr/share/fonts/X11/misc";
    // Folder for the table of every glyph, made from the fonts on first use
    // and mapped at later starts. Empty: no table, the fonts are read instead.
    std::string cache_directory;
};

struct ClockConfig {
    // A fixed local time for the run's start; the clock then advances only
    // by ticks the machine lets pass. Unset: the host's local time.
    std::optional<std::tm> fixed_start;
};

struct ResidentConfig {
    bool qrvwu = false;
    bool atok = false;
    bool mttk = false;
    bool aisoft = false;
    bool directory_monitor = false;
    // Free 16 KiB pages of expanded memory; 0 means no manager at all.
    unsigned ems_free_pages = 0;
};

struct DosConfig {
    // True DOS version reported by function 3306h; DOS 3 knows only 30h.
    unsigned char major = 5;
    unsigned char minor = 0;
    // --drive X=DIR, in order.
    std::vector<std::pair<char, std::string>> drives;
    // --env NAME=VALUE; an empty value removes NAME.
    std::vector<std::pair<std::string, std::string>> environment;
    // Where the run started on the host (the working directory).
    std::string host_working_directory;
    // The machine's program directory (drive Z:).
    std::string program_directory;
    // --command-log FILE: every command line the interpreter receives.
    std::string command_log;
};

// The optional programs of Z:, so that every tool family can be exercised.
struct StandInConfig {
    bool pkpak = false;  // PKPAK and PKUNPAK
    bool lfd = false;
    bool lhe = false;
};

struct MemoryConfig {
    // What DOS leaves the program for its far heap.
    std::size_t far_heap_bytes = 400 * 1024;
};

struct MachineConfig {
    MemoryConfig memory;
    FontConfig font;
    ClockConfig clock;
    ResidentConfig residents;
    DosConfig dos;
    StandInConfig stand_ins;
};

}  // namespace machine
