#include "core/command_line.hpp"

#include <cstring>

namespace core {

namespace {

bool begins_with_option(const char* arg, char letter) {
    return arg[0] == '/' && (arg[1] == letter || arg[1] == letter + ('a' - 'A'));
}

// The name follows its option letter with no blank between.
std::string option_value(const char* arg) { return std::strlen(arg) >= 2 ? std::string(arg + 2) : std::string(); }

}  // namespace

bool is_parent_mode(std::span<const char* const> argv) {
    return argv.size() >= 2 && std::strcmp(argv.back(), "/C") == 0;
}

StandaloneArgs parse_standalone(std::span<const char* const> argv) {
    StandaloneArgs out;
    std::size_t n = argv.size();
    if (n >= 2 && begins_with_option(argv[n - 1], 'T')) {
        out.dropped_t = true;
        --n;
    }
    if (n < 2 || n > 5) return out;
    if (n == 3 && !begins_with_option(argv[2], 'E') && !begins_with_option(argv[2], 'P')) return out;
    if (n == 4 && !(begins_with_option(argv[2], 'E') && begins_with_option(argv[3], 'P'))) return out;
    out.valid = true;
    if (n == 2) {
        out.editor = "VZ";
        out.pager = "NAVIK";
    } else if (n == 3) {
        if (begins_with_option(argv[2], 'E')) {
            out.editor = option_value(argv[2]);
            out.pager = "NAVIK";
        } else {
            out.editor = "VZ";
            out.pager = option_value(argv[2]);
        }
    } else {
        // With four or five arguments the option letters of the first two are
        // not looked at again; a fourth is ignored.
        out.editor = option_value(argv[2]);
        out.pager = option_value(argv[3]);
    }
    return out;
}

}  // namespace core
