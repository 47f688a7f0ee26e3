#pragma once
// The program's entry point, called by the launcher on the machine it built:
// argv[0] is the program's name, the rest its DOS command line.
namespace core {
int zarvoj_main(int argc, char** argv);
}  // namespace core
