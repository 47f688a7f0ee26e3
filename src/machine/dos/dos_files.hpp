#pragma once
// The handle table of the one process: handles 0-4 are the standard
// devices, files get the free slots from 5 on.
#include <array>
#include <optional>
#include <string>

#include "machine/dos/dos.hpp"
#include "machine/dos/host_fs.hpp"

namespace machine {

struct OpenFile {
    enum class Kind { file, console, null_device };
    Kind kind = Kind::file;
    host::File file;
    OpenMode mode = OpenMode::read;
    int drive = 0;
    // A file created on a drive not yet on the host: its path below the
    // drive's root; opened on the host when first used.
    std::string pending;
};

class FileTable {
public:
    static constexpr int size = 20;
    static constexpr FileHandle first_file = 5;

    FileTable();

    // too_many_open_files when every slot is taken.
    DosError add(OpenFile file, FileHandle& handle);
    OpenFile* get(FileHandle handle);
    const OpenFile* get(FileHandle handle) const;
    DosError close(FileHandle handle);
    template <class F>
    void each(F f) {
        for (auto& slot : slots_)
            if (slot) f(*slot);
    }

private:
    std::array<std::optional<OpenFile>, size> slots_;
};

}  // namespace machine
