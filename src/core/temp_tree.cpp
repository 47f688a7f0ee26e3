#include "core/temp_tree.hpp"

#include <cstring>
#include <string>

#include "console/dos_environment.hpp"
#include "machine/dos/dos.hpp"
#include "machine/pc/machine.hpp"

namespace core {

int remove_tree(const char* pattern) {
    auto& dos = machine::pc().dos();
    machine::FindData found;
    if (dos.find_first(pattern, machine::dos_attr::all, found) != machine::DosError::ok) return 0;
    do {
        if (static_cast<std::uint8_t>(found.name[0]) == 0x05) found.name[0] = static_cast<char>(0xE5);
        // As long as the pattern and the name need: a tree a tool left may
        // be deeper than any DOS path, and a cut name would be another file's.
        std::string full(pattern);
        full.resize(full.size() + sizeof found.name + 1, '\0');
        console::replace_file_name(full, found.name);
        full.resize(std::strlen(full.c_str()));
        if (found.attrib & machine::dos_attr::directory) {
            if (found.name[0] == '.') continue;
            const std::string inner = full + "\\*.*";
            if (remove_tree(inner.c_str()) != 0) return 1;
            if (dos.rmdir(full) != machine::DosError::ok) return 1;
        } else {
            dos.set_attributes(full, found.attrib & ~machine::dos_attr::read_only);
            if (dos.unlink(full) != machine::DosError::ok) return 1;
        }
    } while (dos.find_next(found) == machine::DosError::ok);
    return 0;
}

int remove_temp_tree(const char* path) {
    // Only the drive and "\$ZARVO$" count, whatever follows.
    char kept[11] = {};
    std::strncpy(kept, path, 10);
    console::monitor_set_recording(0);
    const int result = remove_tree(kept);
    console::monitor_set_recording(1);
    return result;
}

}  // namespace core
