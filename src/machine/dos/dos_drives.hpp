#pragma once
// The drive table (A: to Z: over host directories, a current directory per
// drive), DOS path parsing, and the DOS view of host directories: every
// entry with the name DOS shows for it.
#include <array>
#include <chrono>
#include <cstdint>
#include <optional>
#include <string>
#include <string_view>
#include <unordered_map>
#include <vector>

#include "machine/dos/dos_errors.hpp"
#include "machine/dos/host_fs.hpp"

namespace machine {

struct DirEntry {
    std::string host_name;
    std::string dos_name;  // upper case, Shift-JIS, E5h as it is
    host::Type type;       // as the directory holds it (a link is a link)
};

// A DOS path taken apart: the drive (0 = A:) and the components below its
// root, "." and ".." already applied.
struct DosPath {
    int drive = 0;
    std::vector<std::string> components;
    bool trailing_separator = false;
};

// Splits at "\" and "/" (never at a 5Ch second byte). Relative paths start
// from `current_directory` of the drive named (the caller supplies it).
// invalid_drive for a drive part that is no letter.
DosError parse_dos_path(std::string_view path, int current_drive,
                        const std::array<std::vector<std::string>, 26>& current_directories, DosPath& out);

// The entries of a host directory as DOS sees them, in the order of their
// host names. A host name that is a valid 8.3 name (upper-cased) keeps it; the
// others, and a later name that clashes with an earlier one, get aliases.
// The kernel's pseudo file systems are left out of the host root.
std::vector<DirEntry> dos_view(std::vector<host::Entry> host_entries, bool host_root);
std::vector<DirEntry> dos_view(const host::DirectoryListing& listing, bool host_root);

// The entry a DOS component names: the host name exactly, else the DOS name
// (case-insensitive), else the host name without regard to ASCII case.
const DirEntry* lookup(const std::vector<DirEntry>& entries, std::string_view component);

class DriveTable {
public:
    static constexpr int count = 26;

    void map(int drive, std::string host_directory);
    void unmap(int drive);
    bool mapped(int drive) const;
    const std::string& root(int drive) const;

    std::array<std::vector<std::string>, count>& current_directories() { return current_; }
    std::vector<std::string>& current_directory(int drive) { return current_[drive]; }
    const std::vector<std::string>& current_directory(int drive) const { return current_[drive]; }

    // The DOS view of a host directory, kept while the directory is
    // unchanged; `error` is the host error when it cannot be read.
    const std::vector<DirEntry>* listing(const std::string& host_dir, int& error);
    // While one lives, a directory whose listing was checked since it began
    // is taken as it was then, its stamp not asked for again: for one DOS
    // call that only looks, however many paths it follows. Passes nest.
    class Pass {
    public:
        explicit Pass(DriveTable& table) : table_(table) {
            if (table_.pass_depth_++ == 0) ++table_.pass_;
        }
        ~Pass() { --table_.pass_depth_; }
        Pass(const Pass&) = delete;
        Pass& operator=(const Pass&) = delete;

    private:
        DriveTable& table_;
    };
    void forget(const std::string& host_dir);
    // A tree only this run changes (made fresh and private): a listing there
    // is kept while its stamp is unchanged, however recent, unless work
    // outside DOS (a host program, a stand-in) has run since it was read.
    void own_tree(std::string host_dir) { own_tree_ = std::move(host_dir); }
    void outside_work_begins() { ++outside_depth_; }
    void outside_work_ends() {
        --outside_depth_;
        ++outside_runs_;
    }

private:
    struct Cached {
        std::vector<DirEntry> entries;
        host::Status status;
        std::chrono::system_clock::time_point read_at;
        unsigned outside_runs = 0;
        std::uint64_t checked_in_pass = 0;  // the pass it was last checked in; 0 for none
    };
    bool in_own_tree(const std::string& host_dir) const;

    std::array<std::optional<std::string>, count> roots_;
    std::array<std::vector<std::string>, count> current_;
    std::unordered_map<std::string, Cached> cache_;
    std::string own_tree_;
    int outside_depth_ = 0;
    unsigned outside_runs_ = 0;
    int pass_depth_ = 0;
    std::uint64_t pass_ = 0;
};

}  // namespace machine
