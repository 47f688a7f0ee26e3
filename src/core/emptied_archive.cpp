/*
 * Steps out of a nested archive that has lost its last member: its file and directory are removed,
 * and the pending flag is set before load_level reads the parent.
 */
#include "core/emptied_archive.hpp"

#include <string>

#include "console/dos_environment.hpp"
#include "core/startup.hpp"
#include "core/temp_tree.hpp"
#include "machine/dos/dos.hpp"
#include "machine/pc/machine.hpp"
#include "state/program_state.hpp"

namespace core {

using state::program;

void leave_emptied_archive() {
    auto& dos = machine::pc().dos();
    state::LevelState& emptied = program.core.current_level();
    emptied.modified = 0;
    // DOS refuses to delete a read-only file.
    dos.set_attributes(emptied.path, 0);
    dos.unlink(emptied.path);

    --program.core.level;
    // Built after the decrement: leaving depth 2 removes the directory ending in "1".
    const std::string depth_dir = std::string(program.core.temp_dir) + static_cast<char>('0' + program.core.level);
    console::monitor_set_recording(0);
    remove_tree(depth_dir.c_str());
    console::monitor_set_recording(1);

    program.core.auto_delete_pending = 1;
    load_level();
}

}  // namespace core
