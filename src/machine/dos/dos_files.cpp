/*
 * Keeps open files in a fixed array of optional slots, where the handle is the index and an empty
 * slot is a closed handle.
 */
#include "machine/dos/dos_files.hpp"

namespace machine {

FileTable::FileTable() {
    auto device = [](OpenFile::Kind kind, OpenMode mode) {
        OpenFile f;
        f.kind = kind;
        f.mode = mode;
        return f;
    };
    slots_[std_handle::input] = device(OpenFile::Kind::null_device, OpenMode::read);
    slots_[std_handle::output] = device(OpenFile::Kind::console, OpenMode::write);
    slots_[std_handle::error] = device(OpenFile::Kind::console, OpenMode::write);
    slots_[std_handle::aux] = device(OpenFile::Kind::null_device, OpenMode::read_write);
    slots_[std_handle::printer] = device(OpenFile::Kind::null_device, OpenMode::write);
}

// Takes the lowest free slot from first_file up. When none is free, `handle` stays as it was and
// the file passed in ends with the call.
DosError FileTable::add(OpenFile file, FileHandle& handle) {
    for (FileHandle h = first_file; h < size; ++h) {
        if (!slots_[h]) {
            slots_[h] = std::move(file);
            handle = h;
            return DosError::ok;
        }
    }
    return DosError::too_many_open_files;
}

// The pointer leads into the slot itself, so it must not be used after close.
OpenFile* FileTable::get(FileHandle handle) {
    if (handle >= size || !slots_[handle]) return nullptr;
    return &*slots_[handle];
}

const OpenFile* FileTable::get(FileHandle handle) const {
    if (handle >= size || !slots_[handle]) return nullptr;
    return &*slots_[handle];
}

// Handles 0 to 4 can be closed too, but add does not fill them again.
DosError FileTable::close(FileHandle handle) {
    if (handle >= size || !slots_[handle]) return DosError::invalid_handle;
    slots_[handle].reset();
    return DosError::ok;
}

}  // namespace machine
