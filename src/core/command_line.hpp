#pragma once
// Reading the two forms of the program's command line.
#include <span>
#include <string>
#include <string_view>

namespace core {

// The last argument, exactly "/C", selects the parent mode.
bool is_parent_mode(std::span<const char* const> argv);

struct StandaloneArgs {
    bool valid = false;
    bool dropped_t = false;  // a last /T was accepted and dropped
    std::string editor;
    std::string pager;
};

// argv[0] is the program name. Checks the argument count and the option
// letters and picks the editor and the pager.
StandaloneArgs parse_standalone(std::span<const char* const> argv);

}  // namespace core
