#include "machine/stand_in_archivers.hpp"

namespace machine {

void add_archiver_stand_ins(StandInRegistry& registry, const MachineConfig& config) {
    registry.add(make_lha_stand_in());
    registry.add(make_pkzip_stand_in());
    registry.add(make_pkunzip_stand_in());
    registry.add(make_pkarc_stand_in());
    registry.add(make_pkxarc_stand_in());
    if (config.stand_ins.pkpak) {
        registry.add(make_pkpak_stand_in());
        registry.add(make_pkunpak_stand_in());
    }
    if (config.stand_ins.lfd) registry.add(make_lfd_stand_in());
    if (config.stand_ins.lhe) registry.add(make_lhe_stand_in());
}

}  // namespace machine
