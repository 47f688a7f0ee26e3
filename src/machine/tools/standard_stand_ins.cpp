#include "machine/tools/standard_stand_ins.hpp"

#include "machine/dos/command_interpreter.hpp"
#include "machine/tools/stand_in_archivers.hpp"

namespace machine {

void add_standard_stand_ins(CommandInterpreter& interpreter, const MachineConfig& config) {
    const auto add = [&](std::unique_ptr<StandIn> program) { interpreter.add_stand_in(std::move(program)); };
    add(make_vz_stand_in());
    add(make_lha_stand_in());
    add(make_pkzip_stand_in());
    add(make_pkunzip_stand_in());
    add(make_pkarc_stand_in());
    add(make_pkxarc_stand_in());
    if (config.stand_ins.pkpak) {
        add(make_pkpak_stand_in());
        add(make_pkunpak_stand_in());
    }
    if (config.stand_ins.lfd) add(make_lfd_stand_in());
    if (config.stand_ins.lhe) add(make_lhe_stand_in());
}

}  // namespace machine
