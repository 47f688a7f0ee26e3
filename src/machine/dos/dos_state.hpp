#pragma once
// What DOS keeps between calls, shared by the files that implement it.
#include <cstdint>
#include <map>
#include <optional>
#include <span>
#include <string>
#include <vector>

#include "machine/dos/dos.hpp"
#include "machine/dos/dos_drives.hpp"
#include "machine/dos/dos_files.hpp"
#include "machine/dos/host_fs.hpp"
#include "machine/dos/pending_tree.hpp"

namespace machine {

// A directory this run made for itself; removed (links as links) at the end.
class PrivateDirectory {
public:
    PrivateDirectory() = default;
    explicit PrivateDirectory(std::string path) : path_(std::move(path)) {}
    ~PrivateDirectory() {
        if (!path_.empty()) host::remove_tree(path_);
    }
    PrivateDirectory(const PrivateDirectory&) = delete;
    PrivateDirectory& operator=(const PrivateDirectory&) = delete;
    PrivateDirectory(PrivateDirectory&& o) noexcept : path_(std::move(o.path_)) { o.path_.clear(); }
    PrivateDirectory& operator=(PrivateDirectory&& o) noexcept {
        std::swap(path_, o.path_);
        return *this;
    }
    const std::string& path() const { return path_; }

private:
    std::string path_;
};

// Where a DOS path leads: the directory that holds its last component, and
// that component's entry when it exists.
struct Target {
    int drive = 0;
    std::vector<std::string> parent_dos;  // DOS names of the directories
    std::string parent_host;
    std::string name;                 // the last component as given; empty: the root
    std::optional<DirEntry> entry;    // the last component's entry, when there
    bool trailing_separator = false;
    bool is_root() const { return name.empty(); }
    std::string host() const { return entry ? host::join(parent_host, entry->host_name) : parent_host; }
};

struct Search {
    struct Match {
        std::string host_path;
        std::string dos_name;
        host::Type type;
        // An entry not on the host (Z:'s programs, T: not yet made): what
        // DOS knows of it.
        struct Known {
            std::uint32_t size = 0;
            std::uint8_t attributes = 0;
            std::timespec time{};
        };
        std::optional<Known> known;
    };
    std::vector<Match> matches;
    std::size_t next = 0;
};

struct Dos::State {
    State(Machine& m, const DosConfig& c) : machine(m), config(c) {}

    Machine& machine;
    DosConfig config;
    // Made before the table of open files, so removed after every file is closed.
    PrivateDirectory temporary;
    PrivateDirectory program;
    DriveTable drives;
    FileTable files;
    int drive = 2;
    std::string host_cwd;
    std::vector<EnvironmentVariable> environment;
    bool ctrl_break = false;
    FarPtr lead_bytes_at{};
    std::map<std::uint32_t, Search> searches;
    std::uint32_t next_search = 1;

    // Z: while it is the run's own and nothing has needed it on the host: its
    // programs' files are known here only, and the directory is made (with
    // them in it) the first time a host path in Z: is wanted. A start that
    // only looks programs up writes nothing.
    struct MachineFile {
        std::string contents;
    };
    bool program_drive_pending = false;
    std::map<std::string, MachineFile> machine_files;  // by host name
    std::vector<DirEntry> machine_listing;            // Z:'s root as DOS sees it
    bool machine_listing_stale = false;               // made again when next listed
    std::timespec machine_files_time{};               // when the run started
    bool on_pending_program_drive(int drive_number) const {
        return program_drive_pending && drive_number == 'Z' - 'A';
    }
    // Makes Z: on the host now, when it is still pending; false when it could
    // not be made (Z: is then gone).
    bool make_program_drive();
    // The drive a path names, Z: made first when it is pending: for every
    // call that goes on to the host with a path there.
    // `keep_temporary`: a call that T: not yet made can answer itself.
    void make_drive_of(std::string_view path, bool keep_temporary = false);

    // T: while it is the run's own and nothing has needed it on the host:
    // the directories and empty files DOS made there are known here only.
    // The first host path wanted in T: (a file written or opened, a host
    // program or a stand-in at work) makes it privately on the host with
    // them; a run that needs none makes and removes nothing.
    bool temporary_drive_pending = false;
    PendingTree temporary_tree;
    bool on_pending_temporary_drive(int drive_number) const {
        return temporary_drive_pending && drive_number == 'T' - 'A';
    }
    bool on_pending_drive(int drive_number) const {
        return on_pending_program_drive(drive_number) || on_pending_temporary_drive(drive_number);
    }
    // A host path in a pending drive's pseudo root ("" and "/A/B") as a path
    // of its tree.
    static std::string pending_path(const std::string& host_path) {
        return host_path.empty() ? host_path : host_path.substr(1);
    }
    std::uint8_t pending_attributes(const std::string& name, const PendingTree::Node& n) const;
    bool make_temporary_drive();
    // The file a handle names, opened on the host first when it is pending.
    OpenFile* file(FileHandle handle);

    // The critical-error call through INT 24h; abort ends the run. Ignore
    // counts only where `flags` allow it, else it is taken as fail.
    CriticalAnswer critical(CriticalError code, int drive_number, std::uint8_t flags);
    // Repeats a host operation while the handler answers retry. `ignored`
    // is set when the handler let the program go on as if it had worked.
    template <class Op>
    DosError run(int drive_number, bool writing, DosError missing, std::uint8_t area, Op op, bool* ignored = nullptr);
    // invalid_drive, or the drive-not-ready call when its directory is gone.
    DosError ready(int drive_number, bool quiet);
    const std::vector<DirEntry>* list(int drive_number, const std::string& dir, bool quiet, DosError& error);
    DosError resolve(std::string_view path, Target& out, bool quiet = false);
    // The type of a host path with links followed (missing when dangling).
    static host::Type followed_type(const std::string& path);
    std::uint8_t attributes_of(const std::string& host_path, const std::string& host_name, host::Type type) const;
    void changed(const std::string& host_dir) { drives.forget(host_dir); }
};

template <class Op>
DosError Dos::State::run(int drive_number, bool writing, DosError missing, std::uint8_t area, Op op, bool* ignored) {
    for (;;) {
        const int e = op();
        if (e == 0) return DosError::ok;
        const HostErrorMapping m = map_host_error(e, writing, missing);
        if (!m.critical) return m.result;
        const std::uint8_t flags = static_cast<std::uint8_t>(area | (writing ? critical_flags::write : 0));
        switch (critical(m.critical_code, drive_number, flags)) {
        case CriticalAnswer::retry: continue;
        case CriticalAnswer::ignore:
            if (ignored) *ignored = true;
            return DosError::ok;
        default: return DosError::fail_on_int24;
        }
    }
}

}  // namespace machine
