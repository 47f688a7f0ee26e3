// The launcher's entry: the program is the archive shell on a machine of the
// options' making.
#include <unistd.h>

#include <iostream>
#include <string>
#include <vector>

#include "core/program.hpp"
#include "frontends/launcher.hpp"

int main(int argc, char** argv) {
    const std::vector<std::string> args(argv + (argc > 0 ? 1 : 0), argv + argc);
    const frontends::LaunchIo io{std::cin, std::cout, std::cerr, isatty(STDOUT_FILENO) == 1};
    return frontends::launch(args, core::zarvoj_main, io);
}
