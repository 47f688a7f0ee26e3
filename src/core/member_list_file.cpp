/*
 * Puts the chosen members' names into one text and writes it with a single DOS call to a fixed
 * name in the temporary directory.
 */
#include "core/member_list_file.hpp"

#include "machine/dos/dos.hpp"
#include "machine/pc/machine.hpp"

namespace core {

std::string member_list_path(std::string_view temp_dir) {
    std::string path(temp_dir);
    path += member_list_name;
    return path;
}

bool write_member_list(std::string_view path, std::span<const MemberName> members) {
    auto& dos = machine::pc().dos();
    machine::FileHandle handle = 0;
    if (dos.create(path, 0, handle) != machine::DosError::ok) return false;
    const std::string text = member_list_text(members);
    std::size_t written = 0;
    // A full disk can give a short count without an error, so both are checked.
    const bool wrote = dos.write(handle, text, written) == machine::DosError::ok && written == text.size();
    const bool closed = dos.close(handle) == machine::DosError::ok;
    return wrote && closed;
}

}  // namespace core
