#pragma once
// src/core: the program's top: start-up, the main loop and the commands it runs. It may use every
// other program folder, and the machine only as a DOS program uses DOS and the BIOS (machine/pc, machine/dos).
//
// The program's entry point, called by the launcher on the machine it built:
// argv[0] is the program's name, the rest its DOS command line.
namespace core {
int zarvoj_main(int argc, char** argv);
}  // namespace core
