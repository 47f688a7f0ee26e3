#include "core/emptied_archive.hpp"

#include <string>

#include "console/dos_environment.hpp"
#include "core/core_state.hpp"
#include "core/startup.hpp"
#include "core/temp_tree.hpp"
#include "machine/dos/dos.hpp"
#include "machine/pc/machine.hpp"

namespace core {

void leave_emptied_archive() {
    auto& dos = machine::pc().dos();
    LevelState& emptied = state.levels[static_cast<std::size_t>(state.level)];
    emptied.modified = 0;
    dos.set_attributes(emptied.path, 0);
    dos.unlink(emptied.path);

    --state.level;
    const std::string depth_dir = std::string(state.temp_dir) + static_cast<char>('0' + state.level);
    console::monitor_set_recording(0);
    remove_tree(depth_dir.c_str());
    console::monitor_set_recording(1);

    state.auto_delete_pending = 1;
    load_level();
}

}  // namespace core
