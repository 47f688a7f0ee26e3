#pragma once
// src/machine/tools: the programs of Z: that stand in for the external tools (the editor VZ and the
// archivers), and the LZH writer. They use machine/dos, machine/display, machine/pc, formats/ and the host's tools.
#include <memory>

#include "machine/dos/stand_in.hpp"
#include "machine/pc/config.hpp"

namespace machine {

class CommandInterpreter;

// The editor stand-in VZ: the host's $VISUAL, $EDITOR or vi on the host
// paths of its arguments, with the terminal handed over.
std::unique_ptr<StandIn> make_vz_stand_in();

// Gives the interpreter VZ, LHA, PKZIP, PKUNZIP, PKARC and PKXARC, and those
// of PKPAK, PKUNPAK, LFD and LHE that `config.stand_ins` switches on.
void add_standard_stand_ins(CommandInterpreter& interpreter, const MachineConfig& config);

}  // namespace machine
