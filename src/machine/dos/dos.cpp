/*
 * Carries out DOS file, directory, drive and environment calls on the host's file system. A call
 * that takes a path usually goes through State::resolve, which walks the drive's listings and
 * fills a Target with the host parent directory, the last name and its entry if there is one; the
 * host operation then goes through State::run, and State::changed is told of directories that may
 * differ. Z: and T: can start in memory, as machine_files and temporary_tree, and become real host
 * directories when make_drive_of, State::file or drive_host_directory needs one. That step has to
 * come before resolve, because a Target holds host paths built from the drive's root. Host
 * failures either map straight to a DosError or are put to the program through INT 24h, which may
 * ask for a retry.
 */
#include "machine/dos/dos.hpp"

#include <algorithm>
#include <cerrno>
#include <cstdio>
#include <cstring>
#include <ctime>

#include "machine/display/sjis.hpp"
#include "machine/dos/console_device.hpp"
#include "machine/dos/dos_names.hpp"
#include "machine/dos/dos_state.hpp"
#include "machine/dos/host_zone.hpp"
#include "machine/pc/keyboard.hpp"
#include "machine/pc/machine.hpp"

namespace machine {

namespace {

// Where function 6300h points: DOS's own table of lead-byte ranges. It starts
// empty (00h 00h); a program that wants double-byte mode writes its ranges.
constexpr FarPtr lead_byte_table_address{0x00C0, 0x0000};
// The constructor clears this many bytes. At two bytes for a range and a 00h 00h pair to end the
// table, that leaves room for seven ranges.
constexpr std::size_t lead_byte_table_size = 16;

// An abort from the critical-error handler ends the run like any other exit
// after an error.
constexpr int abort_exit_code = 1;

// This has to be a template: the requires test can quietly come out false only when the console's
// type is a template parameter. With a type that has no write, the text is dropped.
template <class Console>
void console_write(Console& console, std::string_view text) {
    if constexpr (requires { console.write(text); }) console.write(text);
}

// Conversion cannot fail for the caller: text that has no exact CP932 form is converted again with
// '?' for what does not fit.
std::string to_dos_text(std::string_view utf8) {
    if (auto cp = utf8_to_cp932(utf8)) return *cp;
    return utf8_to_cp932_lossy(utf8, '?');
}

// Gives the 0-based drive number, so 'c' and 'C' are both 2. Anything that is not a letter gives
// -1, which callers must not use as an index.
int drive_letter_number(char c) {
    if (c >= 'a' && c <= 'z') return c - 'a';
    if (c >= 'A' && c <= 'Z') return c - 'A';
    return -1;
}

// Tests whole path components, not just a common prefix: "/home/ab" is not under "/home/a",
// because the character after the prefix is 'b' and not a slash. The root "/" needs its own case,
// as it already ends in the separator this test looks for.
bool under(const std::string& path, const std::string& root) {
    if (root == "/") return true;
    return path == root || (path.size() > root.size() && path.compare(0, root.size(), root) == 0 && path[root.size()] == '/');
}

// The result has no backslash at either end and is empty for a drive's root, so callers put "C:\"
// or the like in front of it.
std::string join_dos(const std::vector<std::string>& parts) {
    std::string out;
    for (const auto& p : parts) {
        if (!out.empty()) out += '\\';
        out += p;
    }
    return out;
}

// CON with any extension is the console; the other device names lead nowhere.
OpenFile::Kind device_kind(std::string_view name) {
    // "con.txt" becomes "CON.TXT" and is cut to "CON". Without a dot, find gives npos and substr
    // keeps the whole name.
    const std::string up = dosname::upper(name);
    return up.substr(0, up.find('.')) == "CON" ? OpenFile::Kind::console : OpenFile::Kind::null_device;
}

// This is a view of the caller's text, not a copy, so the text must outlive its use.
std::span<const std::uint8_t> bytes_of(std::string_view s) {
    return {reinterpret_cast<const std::uint8_t*>(s.data()), s.size()};
}

}  // namespace

// ---------------------------------------------------------------------------
// State helpers

CriticalAnswer Dos::State::critical(CriticalError code, int drive_number, std::uint8_t flags) {
    // Puts a host failure to the program's INT 24h handler and returns its decision. Retry and
    // fail are offered for every error, ignore only for errors in the data area. The whole area
    // mask is compared, since a test for nonzero could also match another area that shares a bit
    // with it.
    flags |= critical_flags::fail_allowed | critical_flags::retry_allowed;
    if ((flags & critical_flags::area_data) == critical_flags::area_data) flags |= critical_flags::ignore_allowed;
    // The handler gets the flags in AH, the drive number in AL and the error code in DI, and
    // leaves its answer in AL. Going through the interrupt lets a handler the program has
    // installed decide; the one set up by the constructor answers fail.
    Regs r;
    r.set_ah(flags);
    r.set_al(static_cast<std::uint8_t>(drive_number));
    r.di = static_cast<std::uint16_t>(code);
    machine.int86(0x24, r);
    auto answer = static_cast<CriticalAnswer>(r.al());
    // An answer that was not offered counts as fail. Ignoring a directory error, for instance,
    // would let the caller go on without the directory it asked for. Answers above 3 have no
    // meaning and are treated the same way.
    if (answer == CriticalAnswer::ignore && !(flags & critical_flags::ignore_allowed)) answer = CriticalAnswer::fail;
    if (r.al() > 3) answer = CriticalAnswer::fail;
    if (answer == CriticalAnswer::abort) machine.exit(abort_exit_code);
    return answer;
}

// Checks that a drive's root can be reached, asking again for as long as the critical-error
// handler says retry. With quiet set no handler is called and the first failure comes back as
// drive_not_ready, which suits searches that merely try a place.
DosError Dos::State::ready(int drive_number, bool quiet) {
    if (!drives.mapped(drive_number)) return DosError::invalid_drive;
    // A drive still in memory has an empty root, so a look at the host would wrongly report it as
    // not ready.
    if (on_pending_drive(drive_number)) return DosError::ok;
    // The host root is always there.
    if (drives.root(drive_number) == "/") return DosError::ok;
    for (;;) {
        host::Status st;
        if (host::status(drives.root(drive_number), st, true) == 0 && st.type == host::Type::directory)
            return DosError::ok;
        if (quiet) return DosError::drive_not_ready;
        if (critical(CriticalError::drive_not_ready, drive_number, critical_flags::area_directory) !=
            CriticalAnswer::retry)
            return DosError::fail_on_int24;
    }
}

// Returns the entries of one directory, or null with the reason in error, which is set on every
// path. The entries belong to the state, the tree or the drive table, so callers should use them
// at once and not keep the pointer across calls that change files or drives. For Z: in memory, dir
// is not looked at, because machine_files is one flat set of names.
const std::vector<DirEntry>* Dos::State::list(int drive_number, const std::string& dir, bool quiet, DosError& error) {
    if (on_pending_program_drive(drive_number)) {
        error = DosError::ok;
        // Building the view is put off until someone lists Z:, so installing many programs in a
        // row costs one rebuild and not one for each.
        if (machine_listing_stale) {
            machine_listing_stale = false;
            std::vector<host::Entry> entries;
            entries.reserve(machine_files.size());
            for (const auto& [name, file] : machine_files) entries.push_back({name, host::Type::file});
            machine_listing = dos_view(std::move(entries), false);
        }
        return &machine_listing;
    }
    if (on_pending_temporary_drive(drive_number)) {
        const auto* entries = temporary_tree.listing(pending_path(dir));
        error = entries ? DosError::ok : DosError::path_not_found;
        return entries;
    }
    const std::vector<DirEntry>* entries = nullptr;
    int host_error = 0;
    // The result leaves by two ways: entries carries the listing, and the return value carries the
    // host error that run works from.
    auto op = [&] {
        entries = drives.listing(dir, host_error);
        return host_error;
    };
    if (quiet) {
        op();
        error = host_error ? map_host_error(host_error, false, DosError::path_not_found).result : DosError::ok;
    } else {
        error = run(drive_number, false, DosError::path_not_found, critical_flags::area_directory, op);
    }
    // A failed call gives null even if an attempt left something in entries, so callers can test
    // the pointer alone.
    return error == DosError::ok ? entries : nullptr;
}

// Gives Z: a private host directory and moves the files held in memory into it. The pending flag
// is cleared first, so the directory is attempted once; if it cannot be made, Z: is unmapped.
bool Dos::State::make_program_drive() {
    if (!program_drive_pending) return true;
    program_drive_pending = false;
    constexpr int z = 'Z' - 'A';
    const auto dir = host::make_private_directory("zarvo-z-");
    if (!dir) {
        drives.unmap(z);
        return false;
    }
    program = PrivateDirectory(*dir);
    drives.map(z, *dir);
    for (const auto& [host_name, file] : machine_files) host::write_new_file(host::join(*dir, host_name), file.contents);
    // From here on the host directory holds the programs and install_program_file writes straight
    // into it. Clearing the stale mark with the listing keeps an empty machine_files from being
    // listed again.
    machine_files.clear();
    machine_listing.clear();
    machine_listing_stale = false;
    return true;
}

// Turns the in-memory T: into a host directory. The order matters: the directory is mapped, then
// the tree is written out, and only then are open handles attached to the files that now exist.
bool Dos::State::make_temporary_drive() {
    if (!temporary_drive_pending) return true;
    temporary_drive_pending = false;
    constexpr int t = 'T' - 'A';
    const auto dir = host::make_private_directory("zarvo-t-");
    if (!dir) {
        drives.unmap(t);
        return false;
    }
    temporary = PrivateDirectory(*dir);
    drives.own_tree(*dir);
    // The current directory is set aside and put back around map, so a program that has changed
    // directory on T: stays where it was.
    auto cwd = std::move(drives.current_directory(t));
    drives.map(t, *dir);
    drives.current_directory(t) = std::move(cwd);
    // This loop relies on nodes() giving a directory before anything inside it, since a file or
    // subdirectory cannot be made while its parent is missing.
    for (const auto& [path, node] : temporary_tree.nodes()) {
        const std::string host_path = host::join(*dir, path);
        if (node.type == host::Type::directory) {
            host::make_directory(host_path);
            continue;
        }
        host::File f;
        // Files in the pending tree are empty, so there is no content to copy, just the time and
        // the read-only mark. The mark goes on after the file has been created and its time set.
        if (f.create(host_path, true, false) == 0) {
            f.set_mtime(node.time);
            if (node.read_only) host::set_writable(host_path, false);
        }
    }
    temporary_tree = PendingTree{};
    // A handle opened while T: was in memory knows only its tree path. It gets a real file here,
    // and clearing pending stops State::file from coming back for it. The file is empty, so
    // starting at position 0 loses nothing.
    files.each([&](OpenFile& f) {
        if (f.pending.empty()) return;
        f.file.open(host::join(*dir, f.pending), host::File::Access::read_write);
        f.pending.clear();
    });
    return true;
}

// Looks up a handle and makes sure there is a host file behind it. A pending handle causes the
// whole of T: to be made, which fills in this same OpenFile in place, so f stays good and callers
// can use f->file.
OpenFile* Dos::State::file(FileHandle handle) {
    OpenFile* f = files.get(handle);
    if (f && !f->pending.empty()) make_temporary_drive();
    return f;
}

// Gives the tree's nodes the attributes that attributes_of would give the same files on the host,
// so making T: real does not change what a program sees. A directory named ".x" is hidden and
// directory, a read-only file archive and read-only.
std::uint8_t Dos::State::pending_attributes(const std::string& name, const PendingTree::Node& n) const {
    const std::uint8_t hidden = !name.empty() && name[0] == '.' ? dos_attr::hidden : 0;
    if (n.type == host::Type::directory) return hidden | dos_attr::directory;
    return hidden | dos_attr::archive | (n.read_only ? dos_attr::read_only : 0);
}

// Makes Z: or T: real if the path lies there. Callers that can work on the in-memory tree pass
// keep_temporary, which spares T: but not Z:. It must run before resolve, since a Target made
// earlier would still hold paths without the new root.
void Dos::State::make_drive_of(std::string_view path, bool keep_temporary) {
    if (!program_drive_pending && (!temporary_drive_pending || keep_temporary)) return;
    DosPath p;
    // A path that cannot be parsed is passed over without an error here; the caller's own parsing
    // reports it.
    if (parse_dos_path(path, drive, drives.current_directories(), p) != DosError::ok) return;
    if (on_pending_program_drive(p.drive)) make_program_drive();
    if (!keep_temporary && on_pending_temporary_drive(p.drive)) make_temporary_drive();
}

// Gives the type at the far end of a link. A link whose target is gone comes back as missing, so
// callers need no separate error check.
host::Type Dos::State::followed_type(const std::string& path) {
    host::Status st;
    if (host::status(path, st, true) != 0) return host::Type::missing;
    return st.type;
}

// Turns a DOS path into a Target without requiring the last name to exist: the result is ok with
// an empty entry, and the caller decides whether that is an error. For "C:\A\B.TXT", parent_dos is
// {A}, parent_host is the host path of A, and name is B.TXT. A root has no components and returns
// before name is set.
DosError Dos::State::resolve(std::string_view path, Target& out, bool quiet) {
    out = Target{};
    DosPath p;
    if (const DosError e = parse_dos_path(path, drive, drives.current_directories(), p); failed(e)) return e;
    if (const DosError e = ready(p.drive, quiet); failed(e)) return e;
    out.drive = p.drive;
    out.parent_host = drives.root(p.drive);
    out.trailing_separator = p.trailing_separator;
    if (p.components.empty()) return DosError::ok;
    // Every component but the last must be a directory or a link to one. Writing the test as i + 1
    // < size avoids subtracting from an unsigned size.
    for (std::size_t i = 0; i + 1 < p.components.size(); ++i) {
        DosError err;
        const auto* entries = list(p.drive, out.parent_host, quiet, err);
        // A directory that is missing on the way is a path error in DOS terms, even where the
        // listing reports a file not found.
        if (!entries) return err == DosError::file_not_found ? DosError::path_not_found : err;
        const DirEntry* e = lookup(*entries, p.components[i]);
        if (!e) return DosError::path_not_found;
        const std::string next = host::join(out.parent_host, e->host_name);
        if (e->type != host::Type::directory &&
            !(e->type == host::Type::link && followed_type(next) == host::Type::directory))
            return DosError::path_not_found;
        // The name from the listing is kept, not the one typed, so paths built from parent_dos
        // have one spelling.
        out.parent_dos.push_back(e->dos_name);
        out.parent_host = next;
    }
    out.name = p.components.back();
    DosError err;
    const auto* entries = list(p.drive, out.parent_host, quiet, err);
    if (!entries) return err == DosError::file_not_found ? DosError::path_not_found : err;
    // A name with wildcards is no single file, so it stays in name and entry is left empty.
    if (!dosname::has_wildcards(out.name))
        if (const DirEntry* e = lookup(*entries, out.name)) out.entry = *e;
    return DosError::ok;
}

std::uint8_t Dos::State::attributes_of(const std::string& host_path, const std::string& host_name,
                                       host::Type type) const {
    // Works out DOS attributes from host facts: a leading dot means hidden, and lack of write
    // permission means read-only. Just plain files are checked for that, so links and directories
    // never come out read-only here. Types that are neither file, directory nor link are marked
    // system. If the status cannot be read, the file counts as writable.
    std::uint8_t a = 0;
    if (!host_name.empty() && host_name[0] == '.') a |= dos_attr::hidden;
    switch (type) {
    case host::Type::directory: return a | dos_attr::directory;
    case host::Type::link: return a | dos_attr::archive;
    case host::Type::file: {
        host::Status st;
        if (host::status(host_path, st, false) == 0 && !host::writable(st)) a |= dos_attr::read_only;
        return a | dos_attr::archive;
    }
    default: return a | dos_attr::system | dos_attr::archive;
    }
}

// Finds where the last name in a path begins, or path.size() if the path ends in a separator.
// "C:\DIR\X" gives 7 and "C:FOO" gives 2, because a colon counts only as the second byte.
std::size_t dos_name_start(std::string_view path) {
    std::size_t start = 0;
    for (std::size_t i = 0; i < path.size(); ++i) {
        const auto b = static_cast<std::uint8_t>(path[i]);
        // The second byte of a double-byte character can be 5Ch, the same value as a backslash, as
        // in 95h 5Ch. Both bytes are skipped together, or such a name would be cut in the middle.
        if (is_sjis_lead(b) && i + 1 < path.size()) {
            ++i;
            continue;
        }
        if (b == '\\' || b == '/' || (b == ':' && i == 1)) start = i + 1;
    }
    return start;
}

// ---------------------------------------------------------------------------
// Construction and INT 21h

Dos::Dos(Machine& m, const DosConfig& config) : state_(std::make_unique<State>(m, config)) {
    // The order of the steps below is needed: relative directories are resolved against host_cwd,
    // the starting path can be found only once the drives are mapped, and the configured drives
    // and variables come after the defaults so that they win.
    State& s = *state_;
    s.host_cwd = config.host_working_directory.empty() ? host::working_directory()
                                                       : host::normalize(config.host_working_directory, "/");
    // The configured drives are looked over before any is mapped, because the choice to start T:
    // or Z: in memory depends on whether the configuration names them. A letter that is no letter
    // gives -1 and matches neither.
    bool t_given = false, z_given = false;
    for (const auto& [letter, dir] : config.drives) {
        t_given |= drive_letter_number(letter) == 'T' - 'A';
        z_given |= drive_letter_number(letter) == 'Z' - 'A';
    }
    // C: is the whole host file tree and D: the home directory, unless the configured drives below
    // replace or remove them.
    s.drives.map('C' - 'A', "/");
    s.drives.map('D' - 'A', host::home_directory());
    std::timespec_get(&s.machine_files_time, TIME_UTC);
    if (!t_given) {
        // Made on the host when something first needs a host path there.
        s.temporary_drive_pending = true;
        // The empty root makes T: count as mapped while it has no host directory. Code that uses
        // roots has to ask first whether the drive is pending.
        s.drives.map('T' - 'A', "");
    }
    if (!config.program_directory.empty()) {
        s.drives.map('Z' - 'A', host::normalize(config.program_directory, s.host_cwd));
    } else if (!z_given) {
        // Its host directory comes when something first needs it.
        s.program_drive_pending = true;
        s.drives.map('Z' - 'A', "");
    }
    // An empty directory removes the drive, so a configuration can also take away a default such
    // as D:. Entries that do not start with a letter are skipped.
    for (const auto& [letter, dir] : config.drives) {
        const int d = drive_letter_number(letter);
        if (d < 0) continue;
        if (dir.empty()) {
            s.drives.unmap(d);
        } else {
            s.drives.map(d, host::normalize(dir, s.host_cwd));
        }
    }

    // The start: the host working directory in its DOS form.
    const std::string start = host_to_dos_path(s.host_cwd);
    DosPath p;
    // The 2 stands for C:, the drive assumed for a path without a letter. If the drive found is
    // not mapped, the state keeps its initial drive and directory.
    if (parse_dos_path(start, 2, s.drives.current_directories(), p) == DosError::ok && s.drives.mapped(p.drive)) {
        s.drive = p.drive;
        s.drives.current_directory(p.drive) = p.components;
    }

    // These are defaults. A configured variable of the same name replaces its value in the loop
    // below, and a configured empty value removes it.
    setenv("COMSPEC", "Z:\\COMMAND.COM");
    setenv("PATH", "Z:\\");
    setenv("TMP", "T:\\");
    // A DOS program reads only a rule; the host may name its zone instead.
    setenv("TZ", to_dos_text(host::local_zone_rule()));
    for (const auto& [name, value] : config.environment) setenv(to_dos_text(name), to_dos_text(value));

    auto table = m.memory().map(lead_byte_table_address, lead_byte_table_size);
    std::fill(table.begin(), table.end(), 0);
    s.lead_bytes_at = lead_byte_table_address;

    // The handler holds this object's address, so the object must neither move nor go away while
    // INT 21h can still be called.
    const FarPtr dos_entry = m.vectors().add_code(seg::dos, [this](Regs& r) { this->int21(r); });
    m.vectors().set(0x21, dos_entry);
    // Until the program installs its own handler, every critical error fails.
    const FarPtr critical_entry = m.vectors().add_code(seg::dos, [](Regs& r) { r.set_al(static_cast<std::uint8_t>(CriticalAnswer::fail)); });
    m.vectors().set(0x24, critical_entry);
}

// Defined here, where State is a complete type, since the unique_ptr has to be able to delete it.
Dos::~Dos() = default;

// Answers INT 21h for the few functions listed and refuses the others with carry set and
// invalid_function in AX. Carry is cleared first, so a case has to touch it only to report a
// failure.
void Dos::int21(Regs& r) {
    State& s = *state_;
    r.carry = false;
    switch (r.ah()) {
    case 0x09: {
        std::string text;
        FarPtr at{r.ds, r.dx};
        // The limit stops a string without its '$' after 65535 bytes instead of reading round the
        // segment forever.
        for (unsigned n = 0; n < 0xFFFF; ++n, at = at + 1) {
            const std::uint8_t b = s.machine.memory().peek(at);
            if (b == '$') break;
            text += static_cast<char>(b);
        }
        print_string(text);
        r.set_al('$');
        break;
    }
    case 0x0C:
        s.machine.keyboard().flush();
        break;
    // A drive that is not mapped leaves the current drive as it was. The caller gets the number of
    // drives in AL either way and has to ask function 19h to learn whether the change took effect.
    case 0x0E:
        set_drive(r.dl());
        r.set_al(DriveTable::count);
        break;
    case 0x19:
        r.set_al(static_cast<std::uint8_t>(s.drive));
        break;
    case 0x30:
        r.set_al(s.config.major);
        r.set_ah(s.config.minor);
        r.set_bh(0xFF);
        r.set_bl(0);
        r.cx = 0;
        break;
    case 0x33:
        switch (r.al()) {
        case 0x00: r.set_dl(s.ctrl_break ? 1 : 0); break;
        case 0x01: s.ctrl_break = r.dl() != 0; break;
        case 0x05: r.set_dl(3); break;  // booted from C:
        case 0x06:
            // The true version is a DOS 5 call; older ones do not know it.
            if (s.config.major < 5) {
                r.set_al(0xFF);
            } else {
                r.set_bl(s.config.major);
                r.set_bh(s.config.minor);
                r.dx = 0;
            }
            break;
        default: r.set_al(0xFF); break;
        }
        break;
    case 0x63:
        // The program gets the address of the live table, not a copy, so what it writes there is
        // what later readers of the table find.
        if (r.al() == 0x00) {
            r.ds = s.lead_bytes_at.seg;
            r.si = s.lead_bytes_at.off;
            r.set_al(0);
        } else {
            r.set_al(0xFF);
        }
        break;
    default:
        r.ax = code(DosError::invalid_function);
        r.carry = true;
        break;
    }
}

// ---------------------------------------------------------------------------
// Files

DosError Dos::open(std::string_view path, OpenMode mode, FileHandle& handle) {
    // Opens an existing file or a device. T: is made real here even for reading, because an open
    // needs a host file, whereas create_file can leave a new one in memory.
    State& s = *state_;
    s.machine.note_activity();
    s.make_drive_of(path);
    Target t;
    if (const DosError e = s.resolve(path, t); failed(e)) return e;
    if (t.is_root()) return DosError::path_not_found;
    // Devices are tested before the entry, so a host file that happens to be named like one cannot
    // be reached by open. The directory in front of the name must still exist, since resolve has
    // already succeeded.
    if (dosname::is_device_name(t.name)) {
        OpenFile f;
        f.kind = device_kind(t.name);
        f.mode = mode;
        f.drive = t.drive;
        return s.files.add(std::move(f), handle);
    }
    if (!t.entry) return DosError::file_not_found;
    const std::string host_path = t.host();
    // A link is let through and opened as whatever it points to; only directories and special host
    // files are refused by type.
    if (t.entry->type == host::Type::directory || t.entry->type == host::Type::other) return DosError::access_denied;
    // The DOS read-only rule is checked before the host is asked, so it holds even for a host user
    // who could write regardless of permissions.
    if (mode != OpenMode::read && (s.attributes_of(host_path, t.entry->host_name, t.entry->type) & dos_attr::read_only))
        return DosError::access_denied;
    OpenFile f;
    f.mode = mode;
    f.drive = t.drive;
    const auto access = mode == OpenMode::read    ? host::File::Access::read
                        : mode == OpenMode::write ? host::File::Access::write
                                                  : host::File::Access::read_write;
    // The operation is a lambda so that it can be done again after a retry. It opens f.file in
    // place, and f joins the handle table only once it has succeeded.
    if (const DosError e = s.run(t.drive, mode != OpenMode::read, DosError::file_not_found,
                                 critical_flags::area_directory, [&] { return f.file.open(host_path, access); });
        failed(e))
        return e;
    if (!f.file.is_open()) return DosError::access_denied;  // ignored is not possible here
    return s.files.add(std::move(f), handle);
}

namespace {

// Common to create and create_new. With exclusive set, an existing name is refused with
// file_exists; without it, an existing plain file that is not read-only is used again.
DosError create_file(Dos::State& s, std::string_view path, std::uint8_t attributes, bool exclusive,
                     FileHandle& handle) {
    if (attributes & (dos_attr::directory | dos_attr::volume)) return DosError::access_denied;
    // A read-only file is written through its handle only on the host.
    s.make_drive_of(path, !(attributes & dos_attr::read_only));
    Target t;
    if (const DosError e = s.resolve(path, t); failed(e)) return e;
    if (t.is_root()) return DosError::path_not_found;
    if (dosname::is_device_name(t.name)) {
        OpenFile f;
        f.kind = device_kind(t.name);
        f.mode = OpenMode::read_write;
        return s.files.add(std::move(f), handle);
    }
    // On the in-memory T: no host file is made. The handle gets the tree path in pending, and the
    // first call that goes through State::file turns it into a real file.
    if (s.on_pending_temporary_drive(t.drive)) {
        // Its files there are all empty: one made again stays as it is.
        std::string tree_path;
        if (t.entry) {
            if (exclusive) return DosError::file_exists;
            if (t.entry->type != host::Type::file) return DosError::access_denied;
            tree_path = Dos::State::pending_path(t.host());
            // The entry came from this same tree's listing, so find has a node to return and its
            // result needs no null test.
            if (s.temporary_tree.find(tree_path)->read_only) return DosError::access_denied;
        } else {
            // The DOS name is turned into the name the host will hold. No result means the name
            // cannot be used, which is reported as path_not_found.
            const auto host_name = dosname::new_host_name(t.name, dosname::NewName::dos);
            if (!host_name) return DosError::path_not_found;
            tree_path = Dos::State::pending_path(host::join(t.parent_host, *host_name));
            PendingTree::Node node{host::Type::file, false, {}};
            std::timespec_get(&node.time, TIME_UTC);
            s.temporary_tree.add(tree_path, node);
        }
        OpenFile f;
        f.mode = OpenMode::read_write;
        f.drive = t.drive;
        f.pending = std::move(tree_path);
        return s.files.add(std::move(f), handle);
    }
    std::string host_path;
    if (t.entry) {
        if (exclusive) return DosError::file_exists;
        if (t.entry->type != host::Type::file) return DosError::access_denied;
        host_path = t.host();
        if (s.attributes_of(host_path, t.entry->host_name, t.entry->type) & dos_attr::read_only)
            return DosError::access_denied;
    } else {
        const auto host_name = dosname::new_host_name(t.name, dosname::NewName::dos);
        if (!host_name) return DosError::path_not_found;
        host_path = host::join(t.parent_host, *host_name);
    }
    OpenFile f;
    f.mode = OpenMode::read_write;
    f.drive = t.drive;
    // Tells the host call whether a new file is expected or one that the listing already showed.
    const bool fresh = !t.entry;
    const DosError e = s.run(t.drive, true, DosError::path_not_found, critical_flags::area_directory, [&] {
        return f.file.create(host_path, fresh, attributes & dos_attr::read_only);
    });
    // Reported after a failure too, since a failed attempt does not prove that the directory is
    // still as it was last listed.
    s.changed(t.parent_host);
    if (failed(e)) return e;
    if (!f.file.is_open()) return DosError::access_denied;
    return s.files.add(std::move(f), handle);
}

}  // namespace

// Creating over an existing writable file is allowed here, while create_new answers file_exists.
DosError Dos::create(std::string_view path, std::uint8_t attributes, FileHandle& handle) {
    state_->machine.note_activity();
    return create_file(*state_, path, attributes, false, handle);
}

DosError Dos::create_new(std::string_view path, std::uint8_t attributes, FileHandle& handle) {
    state_->machine.note_activity();
    return create_file(*state_, path, attributes, true, handle);
}

DosError Dos::close(FileHandle handle) {
    state_->machine.note_activity();
    return state_->files.close(handle);
}

// Reads until the buffer is full, the file ends or an error is final. On return count holds the
// bytes delivered, also when an error is returned after a partial read.
DosError Dos::read(FileHandle handle, std::span<std::uint8_t> buffer, std::size_t& count) {
    State& s = *state_;
    s.machine.note_activity();
    count = 0;
    OpenFile* f = s.file(handle);
    if (!f) return DosError::invalid_handle;
    if (f->mode == OpenMode::write) return DosError::access_denied;
    // Devices act as if at their end: the call succeeds with a count of 0.
    if (f->kind != OpenFile::Kind::file) return DosError::ok;
    // Each pass continues where the last one stopped. If 512 bytes are asked for and an error
    // comes after 200, a retry reads the remaining 312 into the rest of the buffer; an ignore
    // zeroes those 312, moves the position on by 312 and reports 512.
    for (;;) {
        std::size_t n = 0;
        const int e = f->file.read(buffer.subspan(count), n);
        count += n;
        if (e == 0) return DosError::ok;
        const HostErrorMapping m = map_host_error(e, false);
        // Errors that are not critical go straight back to the caller, without a call to INT 24h.
        if (!m.critical) return m.result;
        switch (s.critical(m.critical_code, f->drive, critical_flags::area_data)) {
        case CriticalAnswer::retry: continue;
        case CriticalAnswer::ignore: {
            // As if the sectors had been read: the count asked for, the
            // position past them; what could not be read reads as zero.
            std::fill(buffer.begin() + static_cast<std::ptrdiff_t>(count), buffer.end(), 0);
            std::int64_t pos;
            f->file.seek(static_cast<std::int64_t>(buffer.size() - count), SEEK_CUR, pos);
            count = buffer.size();
            return DosError::ok;
        }
        default: return DosError::fail_on_int24;
        }
    }
}

// Mirrors read, with one difference: a count below data.size() together with ok means that the
// disk or the file was full, so callers have to compare the two.
DosError Dos::write(FileHandle handle, std::span<const std::uint8_t> data, std::size_t& count) {
    State& s = *state_;
    s.machine.note_activity();
    count = 0;
    OpenFile* f = s.file(handle);
    if (!f) return DosError::invalid_handle;
    if (f->mode == OpenMode::read) return DosError::access_denied;
    if (f->kind == OpenFile::Kind::console) {
        console_write(s.machine.console(), std::string_view(reinterpret_cast<const char*>(data.data()), data.size()));
        count = data.size();
        return DosError::ok;
    }
    // Devices have been dealt with before the empty-data case below, so truncation is never tried
    // on something that has no host file.
    if (f->kind == OpenFile::Kind::null_device) {
        count = data.size();
        return DosError::ok;
    }
    // A long extraction shows its last message and the clock as it goes.
    s.machine.show_work(false);
    if (data.empty()) {
        // Writing nothing sets the file's end at the current position.
        return s.run(f->drive, true, DosError::access_denied, critical_flags::area_data,
                     [&] { return f->file.truncate_here(); });
    }
    // A retry sends just the part not yet written. An ignore moves the position over that part and
    // claims the full count, so the program carries on as if all of it had been stored.
    for (;;) {
        std::size_t n = 0;
        const int e = f->file.write(data.subspan(count), n);
        count += n;
        if (e == 0) return DosError::ok;
        // A full disk: DOS writes what fits and reports the short count.
        if (e == ENOSPC || e == EDQUOT || e == EFBIG) return DosError::ok;
        const HostErrorMapping m = map_host_error(e, true);
        if (!m.critical) return m.result;
        switch (s.critical(m.critical_code, f->drive, critical_flags::area_data | critical_flags::write)) {
        case CriticalAnswer::retry: continue;
        case CriticalAnswer::ignore: {
            std::int64_t pos;
            f->file.seek(static_cast<std::int64_t>(data.size() - count), SEEK_CUR, pos);
            count = data.size();
            return DosError::ok;
        }
        default: return DosError::fail_on_int24;
        }
    }
}

// The bytes go out as they are, so text for a DOS program or the console must already be
// Shift-JIS.
DosError Dos::write(FileHandle handle, std::string_view text, std::size_t& count) {
    return write(handle, bytes_of(text), count);
}

// The offset is signed for all three origins. A seek the host refuses, such as one to before the
// start of the file, comes back as invalid_function.
DosError Dos::lseek(FileHandle handle, std::int32_t offset, SeekOrigin origin, std::uint32_t& position) {
    State& s = *state_;
    s.machine.note_activity();
    OpenFile* f = s.file(handle);
    if (!f) return DosError::invalid_handle;
    // Devices have no position: the call succeeds and reports 0 whatever was asked.
    if (f->kind != OpenFile::Kind::file) {
        position = 0;
        return DosError::ok;
    }
    const int whence = origin == SeekOrigin::set ? SEEK_SET : origin == SeekOrigin::current ? SEEK_CUR : SEEK_END;
    // The origin may have been cast from a raw number. One past end is refused here, before the
    // whence worked out above is used.
    if (origin > SeekOrigin::end) return DosError::invalid_function;
    std::int64_t pos = 0;
    if (f->file.seek(offset, whence, pos) != 0) return DosError::invalid_function;
    // DOS has 32 bits for a position, so one beyond 4 GB is reported as FFFFFFFFh and not as its
    // low 32 bits, which would look like a place near the start.
    position = static_cast<std::uint32_t>(std::min<std::int64_t>(pos, 0xFFFFFFFF));
    return DosError::ok;
}

// A device has size 0, and a size that does not fit in 32 bits is held at FFFFFFFFh: a 5 GB file
// reports 4294967295.
DosError Dos::file_size(FileHandle handle, std::uint32_t& size) {
    State& s = *state_;
    size = 0;
    OpenFile* f = s.file(handle);
    if (!f) return DosError::invalid_handle;
    if (f->kind != OpenFile::Kind::file) return DosError::ok;
    host::Status st;
    if (const int e = f->file.stat(st); e != 0) return map_host_error(e, false).result;
    size = static_cast<std::uint32_t>(std::min<std::uint64_t>(st.size, 0xFFFFFFFF));
    return DosError::ok;
}

DosError Dos::file_time(FileHandle handle, std::uint16_t& date, std::uint16_t& time) {
    State& s = *state_;
    OpenFile* f = s.file(handle);
    if (!f) return DosError::invalid_handle;
    // A device has no time of its own, so the zero value set here is what gets converted for it.
    std::timespec t{};
    if (f->kind == OpenFile::Kind::file) {
        host::Status st;
        if (const int e = f->file.stat(st); e != 0) return map_host_error(e, false).result;
        t = st.mtime;
    }
    host::to_dos_time(t, date, time);
    return DosError::ok;
}

DosError Dos::set_file_time(FileHandle handle, std::uint16_t date, std::uint16_t time) {
    State& s = *state_;
    s.machine.note_activity();
    OpenFile* f = s.file(handle);
    if (!f) return DosError::invalid_handle;
    if (f->kind != OpenFile::Kind::file) return DosError::ok;
    const std::timespec t = host::from_dos_time(date, time);
    return s.run(f->drive, true, DosError::access_denied, critical_flags::area_directory,
                 [&] { return f->file.set_mtime(t); });
}

// Although const, this can make T: real, because a host descriptor exists only for a real file.
// Devices and unknown handles give -1.
int Dos::host_descriptor(FileHandle handle) const {
    const OpenFile* f = state_->file(handle);
    return f && f->kind == OpenFile::Kind::file ? f->file.descriptor() : -1;
}

// ---------------------------------------------------------------------------
// Names and directories

DosError Dos::unlink(std::string_view path) {
    // Removes a file or a link. T: may stay in memory, where removing a file just drops its node
    // from the tree.
    State& s = *state_;
    s.machine.note_activity();
    s.make_drive_of(path, true);
    Target t;
    if (const DosError e = s.resolve(path, t); failed(e)) return e;
    if (t.is_root()) return DosError::path_not_found;
    // A device name without an entry is refused as access_denied, since the device exists but
    // cannot be deleted.
    if (!t.entry) return dosname::is_device_name(t.name) ? DosError::access_denied : DosError::file_not_found;
    if (t.entry->type == host::Type::directory) return DosError::access_denied;
    if (s.on_pending_temporary_drive(t.drive)) {
        const std::string tree_path = State::pending_path(t.host());
        bool open = false;
        // The tree has no way to keep a removed file for a handle that is still open, so those
        // handles are looked for first.
        s.files.each([&](const OpenFile& f) { open |= f.pending == tree_path; });
        if (!open) {
            if (s.temporary_tree.find(tree_path)->read_only) return DosError::access_denied;
            s.temporary_tree.remove(tree_path);
            return DosError::ok;
        }
        // An open file goes on being there for its handle, as on the host.
        s.make_temporary_drive();
        // This goes one level deep: T: is no longer pending, so the second call takes the host
        // branch below.
        return unlink(path);
    }
    const std::string host_path = t.host();
    // The host may allow a read-only file to be removed if its directory is writable. DOS does
    // not, so the check has to be made here.
    if (s.attributes_of(host_path, t.entry->host_name, t.entry->type) & dos_attr::read_only)
        return DosError::access_denied;
    const DosError e = s.run(t.drive, true, DosError::file_not_found, critical_flags::area_directory,
                             [&] { return host::remove_file(host_path); });
    s.changed(t.parent_host);
    return e;
}

// Renames or moves within one drive. Both drives are made real before either path is resolved, so
// that neither Target is left holding paths without the new root.
DosError Dos::rename(std::string_view from, std::string_view to) {
    State& s = *state_;
    s.machine.note_activity();
    s.make_drive_of(from);
    s.make_drive_of(to);
    Target a, b;
    if (const DosError e = s.resolve(from, a); failed(e)) return e;
    if (a.is_root()) return DosError::path_not_found;
    if (!a.entry) return DosError::file_not_found;
    if (const DosError e = s.resolve(to, b); failed(e)) return e;
    if (a.drive != b.drive) return DosError::not_same_device;
    // DOS never replaces a file by renaming, so any existing target is refused, even if it is the
    // source itself.
    if (b.is_root() || b.entry) return DosError::access_denied;
    const auto host_name = dosname::new_host_name(b.name, dosname::NewName::dos);
    if (!host_name) return DosError::path_not_found;
    const bool directory = a.entry->type == host::Type::directory;
    if (directory) {
        // DOS renames a directory in place; it never moves one.
        if (a.parent_host != b.parent_host) return DosError::access_denied;
        // A directory cannot be renamed while the drive's current directory is that directory or
        // lies below it, or the stored path would no longer exist. With full {A}, a current
        // directory of {A, B} is refused and {C} is let through.
        std::vector<std::string> full = a.parent_dos;
        full.push_back(a.entry->dos_name);
        for (int d = 0; d < DriveTable::count; ++d) {
            if (!s.drives.mapped(d) || d != a.drive) continue;
            const auto& cwd = s.drives.current_directory(d);
            if (cwd.size() >= full.size() && std::equal(full.begin(), full.end(), cwd.begin(), [](auto& x, auto& y) {
                    return dosname::same(x, y);
                }))
                return DosError::access_denied;
        }
    }
    const std::string source = a.host();
    const std::string target = host::join(b.parent_host, *host_name);
    const DosError e = s.run(a.drive, true, DosError::file_not_found, critical_flags::area_directory,
                             [&] { return host::rename_no_replace(source, target); });
    // Both directories are reported, since a file that moves changes the listing of each.
    s.changed(a.parent_host);
    s.changed(b.parent_host);
    if (!failed(e) && directory) directory_changed(a.drive);
    return e;
}

DosError Dos::mkdir(std::string_view path) { return make_directory(path, dosname::NewName::dos); }

// The rule decides how the typed name becomes a host name; mkdir passes the DOS one. An existing
// file of that name is refused just like an existing directory.
DosError Dos::make_directory(std::string_view path, dosname::NewName rule) {
    State& s = *state_;
    s.machine.note_activity();
    s.make_drive_of(path, true);
    Target t;
    if (const DosError e = s.resolve(path, t); failed(e)) return e;
    if (t.is_root() || t.entry) return DosError::access_denied;
    if (dosname::is_device_name(t.name)) return DosError::access_denied;
    const auto host_name = dosname::new_host_name(t.name, rule);
    if (!host_name) return DosError::path_not_found;
    const std::string host_path = host::join(t.parent_host, *host_name);
    // In memory the node is the whole directory: the tree provides the listing itself, so no host
    // listing has to be reported as changed.
    if (s.on_pending_temporary_drive(t.drive)) {
        PendingTree::Node node{host::Type::directory, false, {}};
        std::timespec_get(&node.time, TIME_UTC);
        s.temporary_tree.add(State::pending_path(host_path), node);
        directory_changed(t.drive);
        return DosError::ok;
    }
    const DosError e = s.run(t.drive, true, DosError::path_not_found, critical_flags::area_directory,
                             [&] { return host::make_directory(host_path); });
    s.changed(t.parent_host);
    if (!failed(e)) directory_changed(t.drive);
    return e;
}

// Removes an empty directory. Links to directories are not accepted, because the entry's own type
// is tested without following it.
DosError Dos::rmdir(std::string_view path) {
    State& s = *state_;
    s.machine.note_activity();
    s.make_drive_of(path, true);
    Target t;
    if (const DosError e = s.resolve(path, t); failed(e)) return e;
    if (t.is_root()) return DosError::access_denied;
    if (!t.entry || t.entry->type != host::Type::directory) return DosError::path_not_found;
    std::vector<std::string> full = t.parent_dos;
    full.push_back(t.entry->dos_name);
    const auto& cwd = s.drives.current_directory(t.drive);
    // Only an exact match needs a check of its own. With full {A} and a current directory of {A,
    // B}, the sizes differ, but then A still contains B and is refused as not empty.
    if (cwd.size() == full.size() &&
        std::equal(full.begin(), full.end(), cwd.begin(), [](auto& x, auto& y) { return dosname::same(x, y); }))
        return DosError::current_directory;
    const std::string host_path = t.host();
    if (s.on_pending_temporary_drive(t.drive)) {
        const std::string tree_path = State::pending_path(host_path);
        // Uses the same mapping as the host's own not-empty error, so the result does not depend
        // on whether T: has been made yet.
        if (s.temporary_tree.has_children(tree_path))
            return map_host_error(ENOTEMPTY, true, DosError::path_not_found).result;
        s.temporary_tree.remove(tree_path);
        directory_changed(t.drive);
        return DosError::ok;
    }
    const DosError e = s.run(t.drive, true, DosError::path_not_found, critical_flags::area_directory,
                             [&] { return host::remove_directory(host_path); });
    s.changed(t.parent_host);
    // The removed directory's own listing is reported as well as its parent's, or it could still
    // be served if the name were made again.
    s.changed(host_path);
    if (!failed(e)) directory_changed(t.drive);
    return e;
}

// Makes no drive real: files on a pending Z: are plain archive files, and those on a pending T:
// carry their attributes in the tree.
DosError Dos::get_attributes(std::string_view path, std::uint8_t& attributes) {
    State& s = *state_;
    s.machine.note_activity();
    attributes = 0;
    Target t;
    if (const DosError e = s.resolve(path, t); failed(e)) return e;
    if (t.is_root()) {
        attributes = dos_attr::directory;
        return DosError::ok;
    }
    if (!t.entry) return DosError::file_not_found;
    if (s.on_pending_program_drive(t.drive)) {
        attributes = dos_attr::archive;
    } else if (s.on_pending_temporary_drive(t.drive)) {
        attributes = s.pending_attributes(t.entry->host_name, *s.temporary_tree.find(State::pending_path(t.host())));
    } else {
        attributes = s.attributes_of(t.host(), t.entry->host_name, t.entry->type);
    }
    return DosError::ok;
}

// Read-only is the one attribute that can be stored, as the host's write permission. Other bits,
// such as hidden, are accepted and have no effect. For directories and links the call succeeds
// without a change.
DosError Dos::set_attributes(std::string_view path, std::uint8_t attributes) {
    State& s = *state_;
    s.machine.note_activity();
    if (attributes & (dos_attr::directory | dos_attr::volume)) return DosError::access_denied;
    s.make_drive_of(path, true);
    Target t;
    if (const DosError e = s.resolve(path, t); failed(e)) return e;
    if (t.is_root()) return DosError::access_denied;
    if (!t.entry) return DosError::file_not_found;
    if (t.entry->type != host::Type::file) return DosError::ok;
    const std::string host_path = t.host();
    const bool make_writable = !(attributes & dos_attr::read_only);
    if (s.on_pending_temporary_drive(t.drive)) {
        s.temporary_tree.find(State::pending_path(host_path))->read_only = !make_writable;
        return DosError::ok;
    }
    return s.run(t.drive, true, DosError::file_not_found, critical_flags::area_directory,
                 [&] { return host::set_writable(host_path, make_writable); });
}

// ---------------------------------------------------------------------------
// Drives and current directories

DosError Dos::set_drive(int drive) {
    State& s = *state_;
    s.machine.note_activity();
    if (!s.drives.mapped(drive)) return DosError::invalid_drive;
    s.drive = drive;
    return DosError::ok;
}

int Dos::current_drive() const { return state_->drive; }

// Sets the directory of the drive named in the path and leaves the current drive alone: with C:
// current, "D:\X" changes only where D: stands. A link to a directory is accepted.
DosError Dos::chdir(std::string_view path) {
    State& s = *state_;
    s.machine.note_activity();
    Target t;
    if (const DosError e = s.resolve(path, t); failed(e)) return e;
    // Built from the names in the listings, so the stored directory has the same spelling however
    // it was typed.
    std::vector<std::string> next = t.parent_dos;
    if (!t.is_root()) {
        if (!t.entry) return DosError::path_not_found;
        if (t.entry->type != host::Type::directory &&
            !(t.entry->type == host::Type::link && State::followed_type(t.host()) == host::Type::directory))
            return DosError::path_not_found;
        next.push_back(t.entry->dos_name);
    }
    s.drives.current_directory(t.drive) = std::move(next);
    return DosError::ok;
}

// Here 0 means the current drive and 1 means A:, unlike the 0-based numbers used elsewhere. The
// result has no drive letter and no leading backslash, so a root gives an empty string.
DosError Dos::current_directory(int drive, std::string& out) {
    State& s = *state_;
    s.machine.note_activity();
    out.clear();
    const int d = drive == 0 ? s.drive : drive - 1;
    if (d < 0 || d >= DriveTable::count) return DosError::invalid_drive;
    if (const DosError e = s.ready(d, false); failed(e)) return e;
    for (const auto& c : s.drives.current_directory(d)) {
        if (!out.empty()) out += '\\';
        out += dosname::stored_form(c);
    }
    return DosError::ok;
}

// Put together from stored state alone, without a look at the disk, so it also works while the
// drive cannot be reached.
std::string Dos::current_path() const {
    const State& s = *state_;
    std::string out(1, static_cast<char>('A' + s.drive));
    out += ":\\";
    out += join_dos(s.drives.current_directory(s.drive));
    return out;
}

// The directories must exist but the last name need not: an existing one is given as listed, a
// missing one in upper case.
DosError Dos::full_path(std::string_view path, std::string& out) {
    State& s = *state_;
    out.clear();
    Target t;
    if (const DosError e = s.resolve(path, t); failed(e)) return e;
    std::vector<std::string> parts = t.parent_dos;
    if (!t.is_root()) parts.push_back(t.entry ? t.entry->dos_name : dosname::upper(t.name));
    out = std::string(1, static_cast<char>('A' + t.drive)) + ":\\" + join_dos(parts);
    return DosError::ok;
}

bool Dos::drive_mapped(int drive) const { return state_->drives.mapped(drive); }

// Adds a program to Z:. While the drive is pending the file is just remembered, which needs no
// host access; later it is written to the private directory.
bool Dos::install_program_file(std::string_view dos_name, std::string_view contents) {
    State& s = *state_;
    const auto host_name = dosname::new_host_name(dos_name, dosname::NewName::dos);
    if (s.program_drive_pending) {
        if (!host_name) return false;
        // A name taken keeps its file, as a file already written would.
        if (!s.machine_files.emplace(*host_name, State::MachineFile{std::string(contents)}).second) return true;
        // Listed when Z: is first looked at, not once per program.
        s.machine_listing_stale = true;
        return true;
    }
    // Writes only while Z: still points to the directory made here. If the configuration has put
    // Z: elsewhere, nothing is added to that directory.
    if (s.program.path().empty() || !s.drives.mapped('Z' - 'A') || s.drives.root('Z' - 'A') != s.program.path())
        return false;
    if (!host_name) return false;
    const int e = host::write_new_file(host::join(s.program.path(), *host_name), contents);
    // The cached listing has to go, or the new program would not be found.
    s.drives.forget(s.program.path());
    // A name already taken counts as success, which matches the answer given while the files were
    // still in memory.
    return e == 0 || e == EEXIST;
}

// Asking for the host directory is itself a reason to make one, so a pending Z: or T: becomes real
// here. The result is empty if that failed or the drive is not mapped.
std::string Dos::drive_host_directory(int drive) const {
    if (state_->on_pending_program_drive(drive)) state_->make_program_drive();
    if (state_->on_pending_temporary_drive(drive)) state_->make_temporary_drive();
    return state_->drives.mapped(drive) ? state_->drives.root(drive) : std::string();
}

// Tells whether a path lies on a Z: that has no host directory yet. It just parses the path, so
// asking does not create the directory and does not mean that the file exists.
bool Dos::machine_only(std::string_view dos_path) const {
    State& s = *state_;
    if (!s.program_drive_pending) return false;
    DosPath p;
    return parse_dos_path(dos_path, s.drive, s.drives.current_directories(), p) == DosError::ok &&
           s.on_pending_program_drive(p.drive);
}

// ---------------------------------------------------------------------------
// Host paths and DOS paths

std::string Dos::host_to_dos_path(std::string_view host_path) {
    // Finds the drive that covers a host path, then translates the rest name by name. C: is taken
    // whenever it covers the path; otherwise the longest matching root wins, and the lower letter
    // if two are equally long. A path that no drive covers gives the root of C:.
    State& s = *state_;
    const std::string path = host::normalize(host_path, s.host_cwd);
    int best = -1;
    constexpr int c_drive = 'C' - 'A';
    if (s.drives.mapped(c_drive) && under(path, s.drives.root(c_drive))) {
        best = c_drive;
    } else {
        for (int d = 0; d < DriveTable::count; ++d) {
            // Z: or T: not yet made holds no host path.
            if (!s.drives.mapped(d) || s.on_pending_drive(d) || !under(path, s.drives.root(d))) continue;
            if (best < 0 || s.drives.root(d).size() > s.drives.root(best).size()) best = d;
        }
    }
    if (best < 0) return "C:\\";
    const std::string& root = s.drives.root(best);
    std::string out = std::string(1, static_cast<char>('A' + best)) + ":\\";
    std::string dir = root;
    bool exists = true;
    // The first name begins after the root and its slash. With root "/home/u" and path
    // "/home/u/a", i is 8, the 'a'. If the path is the root itself, i lies past the end and the
    // loop does not run.
    std::size_t i = root == "/" ? 1 : root.size() + 1;
    bool first = true;
    while (i < path.size()) {
        std::size_t j = path.find('/', i);
        if (j == std::string::npos) j = path.size();
        const std::string name = path.substr(i, j - i);
        i = j + 1;
        std::string dos;
        // Once a name is missing, nothing below it can be listed either, so the rest of the path
        // is formed by the naming rules alone.
        if (exists) {
            int err;
            const auto* entries = s.drives.listing(dir, err);
            const DirEntry* e = nullptr;
            if (entries) {
                // The binary search relies on listings being sorted by host_name in byte order.
                // With any other order, existing files would seem to be missing.
                auto it = std::lower_bound(entries->begin(), entries->end(), name,
                                           [](const DirEntry& x, const std::string& n) { return x.host_name < n; });
                if (it != entries->end() && it->host_name == name) e = &*it;
            }
            if (e) {
                dos = e->dos_name;
                dir = host::join(dir, name);
            } else {
                exists = false;
            }
        }
        if (!exists) {
            // A name that is already valid in DOS is kept in its plain form; any other gets an
            // alias.
            auto plain = dosname::plain_name(name);
            dos = plain ? *plain : dosname::alias(name);
        }
        if (!first) out += '\\';
        out += dos;
        first = false;
    }
    return out;
}

// Follows existing names through the listings and accepts names that do not exist, so it can
// translate a path that is yet to be made. It does not check that the drive can be reached, and it
// gives nothing if a missing name cannot be converted to UTF-8.
std::optional<std::string> Dos::dos_to_host_path(std::string_view dos_path) {
    State& s = *state_;
    s.make_drive_of(dos_path);
    DosPath p;
    if (failed(parse_dos_path(dos_path, s.drive, s.drives.current_directories(), p)) || !s.drives.mapped(p.drive))
        return std::nullopt;
    std::string host_path = s.drives.root(p.drive);
    bool exists = true;
    for (const auto& c : p.components) {
        const DirEntry* e = nullptr;
        if (exists) {
            int err;
            if (const auto* entries = s.drives.listing(host_path, err)) e = lookup(*entries, c);
        }
        if (e) {
            host_path = host::join(host_path, e->host_name);
        } else {
            // From the first missing name on, the components are joined as typed, without further
            // lookups.
            exists = false;
            const auto name = cp932_to_utf8(c);
            if (!name) return std::nullopt;
            host_path = host::join(host_path, *name);
        }
    }
    return host_path;
}

std::vector<std::string> Dos::search_directories(std::string_view name,
                                                 std::optional<std::string_view> path_list) const {
    // The empty first entry stands for the name as given, which means the current directory for a
    // bare name. A name with its own drive or directory is looked for only there.
    std::vector<std::string> out{""};
    if (dos_name_start(name) != 0) return out;
    const std::string path = path_list ? std::string(*path_list) : getenv("PATH").value_or("");
    std::size_t i = 0;
    while (i < path.size()) {
        // A plain byte search is enough, because 3Bh cannot be the second byte of a Shift-JIS
        // character.
        std::size_t j = path.find(';', i);
        if (j == std::string::npos) j = path.size();
        std::string dir = path.substr(i, j - i);
        i = j + 1;
        if (dir.empty()) continue;
        // Each directory is made ready for a name to be added directly: "C:\BIN" becomes
        // "C:\BIN\", while "C:" stays as it is, since a backslash would turn the current directory
        // of C: into its root.
        if (dos_name_start(dir) != dir.size()) dir += '\\';
        out.push_back(std::move(dir));
    }
    return out;
}

// Returns the full DOS path of the first match, trying the directories in order. Everything is
// resolved quietly, so a drive in PATH that is not ready is skipped and raises no critical error.
std::optional<std::string> Dos::search_file(std::string_view name, std::optional<std::string_view> path_list) {
    State& s = *state_;
    const DriveTable::Pass pass(s.drives);
    auto try_path = [&](const std::string& candidate) -> std::optional<std::string> {
        Target t;
        if (failed(s.resolve(candidate, t, true)) || !t.entry) return std::nullopt;
        // A link counts by what it points to, so a link to a program is found and a link to a
        // directory is not.
        const auto type = t.entry->type == host::Type::link ? State::followed_type(t.host()) : t.entry->type;
        if (type != host::Type::file) return std::nullopt;
        std::vector<std::string> parts = t.parent_dos;
        parts.push_back(t.entry->dos_name);
        return std::string(1, static_cast<char>('A' + t.drive)) + ":\\" + join_dos(parts);
    };
    for (const std::string& dir : search_directories(name, path_list))
        if (auto found = try_path(dir + std::string(name))) return found;
    return std::nullopt;
}

// The results line up with names by index, with an empty one for each name not found. The pass is
// held over the whole batch while search_file opens its own inside it, so passes must be able to
// nest.
std::vector<std::optional<std::string>> Dos::search_files(std::span<const std::string_view> names,
                                                          std::optional<std::string_view> path_list) {
    const DriveTable::Pass pass(state_->drives);
    std::vector<std::optional<std::string>> found;
    found.reserve(names.size());
    for (const std::string_view name : names) found.push_back(search_file(name, path_list));
    return found;
}

// Gives the host path together with whether something is there. resolve comes first because it
// insists on existing directories, which dos_to_host_path does not; only the last name may be
// missing.
std::optional<Dos::HostPlace> Dos::host_place(std::string_view dos_path) {
    State& s = *state_;
    s.make_drive_of(dos_path);
    const DriveTable::Pass pass(s.drives);
    Target t;
    if (failed(s.resolve(dos_path, t, true))) return std::nullopt;
    std::optional<std::string> host_path = dos_to_host_path(dos_path);
    if (!host_path) return std::nullopt;
    return HostPlace{std::move(*host_path), t.is_root() || t.entry.has_value()};
}

// An existing file keeps its host name, so it is written over and not doubled under another
// spelling. A new name follows the typed rule, where create uses the DOS one.
std::optional<std::string> Dos::host_path_to_create(std::string_view dos_path) {
    State& s = *state_;
    s.make_drive_of(dos_path);
    Target t;
    if (failed(s.resolve(dos_path, t, true))) return std::nullopt;
    if (t.is_root() || t.entry) return t.host();
    const auto host_name = dosname::new_host_name(t.name, dosname::NewName::typed);
    if (!host_name) return std::nullopt;
    return host::join(t.parent_host, *host_name);
}

// ---------------------------------------------------------------------------
// The environment and the small services

std::optional<std::string> Dos::getenv(std::string_view name) const {
    // Names are stored in upper case by setenv, so upper-casing the key makes the lookup ignore
    // case.
    const std::string key = dosname::upper(name);
    for (const auto& v : state_->environment)
        if (v.name == key) return v.value;
    return std::nullopt;
}

// An empty value removes the variable, and an empty name is ignored. Changing a value keeps the
// variable's place in the list; a new one goes to the end.
void Dos::setenv(std::string_view name, std::string_view value) {
    auto& env = state_->environment;
    const std::string key = dosname::upper(name);
    if (key.empty()) return;
    auto it = std::find_if(env.begin(), env.end(), [&](const EnvironmentVariable& v) { return v.name == key; });
    if (value.empty()) {
        if (it != env.end()) env.erase(it);
    } else if (it != env.end()) {
        it->value = std::string(value);
    } else {
        env.push_back({key, std::string(value)});
    }
}

const std::vector<EnvironmentVariable>& Dos::environment() const { return state_->environment; }

void Dos::print_string(std::string_view text) {
    state_->machine.note_activity();
    // Without a '$', find gives npos and the whole text is printed.
    const std::size_t end = text.find('$');
    console_write(state_->machine.console(), text.substr(0, end));
}

std::uint8_t Dos::major_version() const { return state_->config.major; }
std::uint8_t Dos::minor_version() const { return state_->config.minor; }
bool Dos::ctrl_break() const { return state_->ctrl_break; }
void Dos::set_ctrl_break(bool on) { state_->ctrl_break = on; }
FarPtr Dos::lead_byte_table() const { return state_->lead_bytes_at; }

void Dos::outside_work(bool begins) {
    if (begins) {
        state_->drives.outside_work_begins();
    } else {
        state_->drives.outside_work_ends();
    }
}

void Dos::directory_changed(int drive) {
    // The callback is optional. It runs once the directory has been made, removed or renamed, and
    // a change of the current directory does not call it.
    if (on_directory_change) on_directory_change(drive);
}

}  // namespace machine
