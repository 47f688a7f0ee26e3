#pragma once
// src/machine/dos: DOS over the host: drives, names, files, processes, the console device, the command
// interpreter and the resident programs. It uses machine/pc, machine/display and the host.
//
// DOS on the host. Drives map to host directories; DOS sees Shift-JIS 8.3
// names (host names that are not one get a stable alias); host errors become
// DOS results, the disk faults going through INT 24h first. The program calls
// the typed functions below as it would call the DOS C library; the
// register-only functions (30h, 3306h, 33h, 6300h, 0Ch, 09h) are also answered
// on INT 21h through the vector table.
//
// Paths: an optional drive letter and ":", then components separated by "\"
// or "/" (a 5Ch trail byte never separates), relative to the drive's current
// directory unless they start with a separator. "." and ".." are taken
// lexically, and ".." at a drive's root stays there.
//
// New names: create, rename and mkdir take 8.3 names only, and the host entry
// gets the name in lower case, as DOS file systems on Unix make it.
#include <cstddef>
#include <cstdint>
#include <functional>
#include <memory>
#include <optional>
#include <span>
#include <string>
#include <string_view>
#include <vector>

#include "machine/dos/dos_errors.hpp"
#include "machine/dos/dos_names.hpp"
#include "machine/pc/config.hpp"
#include "machine/pc/regs.hpp"

namespace machine {

class Machine;

namespace dos_attr {
inline constexpr std::uint8_t read_only = 0x01;
inline constexpr std::uint8_t hidden = 0x02;
inline constexpr std::uint8_t system = 0x04;
inline constexpr std::uint8_t volume = 0x08;
inline constexpr std::uint8_t directory = 0x10;
inline constexpr std::uint8_t archive = 0x20;
inline constexpr std::uint8_t all = 0x37;  // every entry but the volume label
}  // namespace dos_attr

using FileHandle = std::uint16_t;
namespace std_handle {
inline constexpr FileHandle input = 0;
inline constexpr FileHandle output = 1;
inline constexpr FileHandle error = 2;
inline constexpr FileHandle aux = 3;
inline constexpr FileHandle printer = 4;
}  // namespace std_handle

enum class OpenMode : std::uint8_t { read = 0, write = 1, read_write = 2 };
enum class SeekOrigin : std::uint8_t { set = 0, current = 1, end = 2 };

// What find first/next fill in, laid out as DOS's search record. The search
// state lives in `reserved`, so any number of searches may run at once (a
// recursive walk keeps one record per level).
struct FindData {
    std::uint8_t reserved[21] = {};
    std::uint8_t attrib = 0;
    std::uint16_t wr_time = 0;
    std::uint16_t wr_date = 0;
    std::uint32_t size = 0;
    // "NAME.EXT", Shift-JIS, NUL-terminated; a first byte E5h comes as 05h.
    char name[13] = {};
};

struct EnvironmentVariable {
    std::string name;   // upper case
    std::string value;  // Shift-JIS
};

// Where the last component of a DOS path starts: after its drive and its
// last "\" or "/" (a 5Ch second byte is no separator); 0 for a name alone.
std::size_t dos_name_start(std::string_view path);

class Dos {
public:
    Dos(Machine& m, const DosConfig& config);
    ~Dos();
    Dos(const Dos&) = delete;
    Dos& operator=(const Dos&) = delete;

    // Files. Handles 0-4 are the standard devices (1 and 2 write to the
    // console device); a file's handle is 5 or above; 20 handles in all.
    DosError open(std::string_view path, OpenMode mode, FileHandle& handle);
    // Creates or truncates; `attributes` read-only makes the file read-only
    // once it is closed (the handle itself stays writable).
    DosError create(std::string_view path, std::uint8_t attributes, FileHandle& handle);
    // Fails with file_exists when the name is there.
    DosError create_new(std::string_view path, std::uint8_t attributes, FileHandle& handle);
    DosError close(FileHandle handle);
    // A short count at the end of the file (0 at the end).
    DosError read(FileHandle handle, std::span<std::uint8_t> buffer, std::size_t& count);
    // A full disk gives a short count (0 when nothing fitted), as on DOS.
    DosError write(FileHandle handle, std::span<const std::uint8_t> data, std::size_t& count);
    DosError write(FileHandle handle, std::string_view text, std::size_t& count);
    DosError lseek(FileHandle handle, std::int32_t offset, SeekOrigin origin, std::uint32_t& position);
    DosError file_size(FileHandle handle, std::uint32_t& size);
    // DOS date (bits 15-9 year - 1980, 8-5 month, 4-0 day) and time (15-11
    // hour, 10-5 minute, 4-0 seconds / 2) of the last write, local time.
    DosError file_time(FileHandle handle, std::uint16_t& date, std::uint16_t& time);
    DosError set_file_time(FileHandle handle, std::uint16_t date, std::uint16_t time);
    // The host descriptor behind a file handle (for a host program's
    // redirection), or -1.
    int host_descriptor(FileHandle handle) const;

    // Names and directories. A link is an entry of its own: unlink and
    // rename act on the link, never on what it points at.
    DosError unlink(std::string_view path);
    DosError rename(std::string_view from, std::string_view to);
    DosError mkdir(std::string_view path);
    // For the stand-in programs: a directory named as `rule` says (a name
    // typed by the user or stored in an archive may be longer than 8.3).
    DosError make_directory(std::string_view path, dosname::NewName rule);
    DosError rmdir(std::string_view path);
    DosError get_attributes(std::string_view path, std::uint8_t& attributes);
    // Only read-only can be changed on the host; hidden, system and archive
    // are accepted and have no effect; directory or volume give access_denied.
    DosError set_attributes(std::string_view path, std::uint8_t attributes);

    // Find first/next with the DOS attribute rules: ordinary, read-only and
    // archive entries always match; hidden, system and directory entries only
    // when their bit is asked for; 08h alone asks for the volume label (there
    // is none). Entries come in the order of the sorted host names, "." and
    // ".." first outside a drive's root. A symbolic link is shown as a file,
    // never as a directory, so no walk over find results ever recurses
    // through one. No match: file_not_found (no_more_files for a pattern with
    // wildcards); the end of a search: no_more_files.
    DosError find_first(std::string_view pattern, std::uint8_t attributes, FindData& data);
    DosError find_next(FindData& data);

    // Drives and current directories. Drive numbers: 0 = A: for the current
    // drive; 0 = the current drive, 1 = A: for current_directory, as in DOS.
    DosError set_drive(int drive);
    int current_drive() const;
    DosError chdir(std::string_view path);
    // The current directory of a drive without drive and leading "\"
    // ("" at the root), as DOS names with 05h for a first byte E5h. An
    // unmapped drive gives invalid_drive; a drive whose host directory is
    // missing is not ready (the critical-error call decides).
    DosError current_directory(int drive, std::string& out);
    // "C:\WORK\SUB": the current drive and its current directory.
    std::string current_path() const;
    // The full DOS form of a path ("C:\WORK\A.TXT"), names as DOS shows them.
    DosError full_path(std::string_view path, std::string& out);
    bool drive_mapped(int drive) const;                 // 0 = A:
    // Gives Z: a file of the machine's programs when Z: is the run's own
    // (nobody else's names to match): known to DOS at once, on the host when
    // Z: is made there; false otherwise, and the caller goes through DOS.
    bool install_program_file(std::string_view dos_name, std::string_view contents);
    // "" when unmapped. Z:, while only the machine's programs are in it, is
    // made on the host first.
    std::string drive_host_directory(int drive) const;
    // The path is on Z: while Z: holds only the machine's programs and is not
    // on the host: no host file stands behind it.
    bool machine_only(std::string_view dos_path) const;

    // Host and DOS paths for the launcher, the interpreter and the stand-in
    // programs. A host path (relative ones are taken from the host working
    // directory) becomes its DOS form on C: when C: maps it, else on the
    // drive that maps it most closely, else "C:\". A DOS path becomes the
    // host path it names (aliases resolved; components that do not exist are
    // converted as written); nothing for a drive that is not mapped or a name
    // that cannot be converted.
    std::string host_to_dos_path(std::string_view host_path);
    std::optional<std::string> dos_to_host_path(std::string_view dos_path);
    // Where a file named `name` is looked for, in order: the current
    // directory (""), then each entry of `path_list` ("X:\\A;Y:\\B", PATH
    // when not given) ending in a separator. Entries are taken as they stand
    // between the ";", as DOS takes them (" C:\BIN " is no C:\BIN); empty
    // ones are skipped. A name with a directory or drive is only looked up as
    // it stands: the current directory alone.
    std::vector<std::string> search_directories(std::string_view name,
                                                std::optional<std::string_view> path_list = std::nullopt) const;
    // The first file (not a directory) named `name` (DOS form, with
    // extension) in the search directories above; its full DOS path.
    std::optional<std::string> search_file(std::string_view name,
                                           std::optional<std::string_view> path_list = std::nullopt);
    // search_file for each name, all as one call: a directory on the way is
    // looked at once, however many names are looked for in it.
    std::vector<std::optional<std::string>> search_files(std::span<const std::string_view> names,
                                                         std::optional<std::string_view> path_list = std::nullopt);
    // Where a DOS path leads on the host, asking no critical-error question:
    // nothing when its drive is not mapped or a directory on the way is not
    // there; else the host path (as dos_to_host_path gives it) and whether its
    // last component is there. The root of a drive is there.
    struct HostPlace {
        std::string host_path;
        bool exists = false;
    };
    std::optional<HostPlace> host_place(std::string_view dos_path);
    // The host path of a file that a redirection or a tool creates at a DOS
    // path: the entry there if there is one, else a new name as a user's
    // typed name becomes one (an 8.3 name in lower case, any other as given).
    std::optional<std::string> host_path_to_create(std::string_view dos_path);

    // The environment, in order, as the program's environment block holds it.
    std::optional<std::string> getenv(std::string_view name) const;
    // An empty value removes the variable.
    void setenv(std::string_view name, std::string_view value);
    const std::vector<EnvironmentVariable>& environment() const;

    // Function 09h: writes the text up to its "$" to the console device.
    void print_string(std::string_view text);

    std::uint8_t major_version() const;
    std::uint8_t minor_version() const;
    bool ctrl_break() const;
    void set_ctrl_break(bool on);
    // Where function 6300h points (DS:SI): pairs (first, last) ended by 00h 00h.
    FarPtr lead_byte_table() const;

    // Told whenever a directory is made, removed or renamed through DOS
    // (drive 0 = A:). The directory monitor sets it; stand-in programs that
    // make directories call directory_changed.
    std::function<void(int drive)> on_directory_change;
    void directory_changed(int drive);
    // A host program or a stand-in begins or ends its work: what it may have
    // changed on the host is looked at afresh after it.
    void outside_work(bool begins);

    struct State;

private:
    void int21(Regs& r);

    std::unique_ptr<State> state_;
};

}  // namespace machine
