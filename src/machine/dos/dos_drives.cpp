#include "machine/dos/dos_drives.hpp"

#include <algorithm>
#include <bit>
#include <cerrno>
#include <cstring>
#include <span>

#include "formats/byte_words.hpp"
#include "machine/display/sjis.hpp"
#include "machine/dos/dos_names.hpp"

namespace machine {

namespace {

bool is_separator(char c) { return c == '\\' || c == '/'; }

// A directory changed less than this before it was read may change again
// within the same timestamp; such a listing is read afresh next time.
constexpr auto timestamp_slack = std::chrono::seconds(2);

std::chrono::system_clock::time_point to_time_point(const std::timespec& t) {
    return std::chrono::system_clock::time_point(std::chrono::duration_cast<std::chrono::system_clock::duration>(
        std::chrono::seconds(t.tv_sec) + std::chrono::nanoseconds(t.tv_nsec)));
}

bool same_status(const host::Status& a, const host::Status& b) {
    return a.device == b.device && a.inode == b.inode && a.mtime.tv_sec == b.mtime.tv_sec &&
           a.mtime.tv_nsec == b.mtime.tv_nsec;
}

// The DOS names a listing has given out, compared as DOS compares them (a
// first byte 05h as E5h): an open-addressed table of the entries that hold
// them, since a listing asks once per entry and keeps no name of its own.
// A small listing's table lies on the stack.
class TakenNames {
public:
    TakenNames(const std::vector<DirEntry>& entries, std::size_t count) : entries_(entries) {
        const std::size_t size = std::bit_ceil(2 * count + 2);
        if (size <= inline_.size()) {
            slots_ = std::span(inline_).first(size);
            std::fill(slots_.begin(), slots_.end(), 0u);
        } else {
            heap_.assign(size, 0u);
            slots_ = heap_;
        }
    }

    // A name as the table hashes it: its bytes, zero after the end, the
    // first 05h as E5h. No name a listing gives out is longer.
    using Padded = std::array<char, 16>;

    // Whether the name entry `index` holds, `padded` in the table's form,
    // was free; it is taken from now on.
    bool take(std::size_t index, const Padded& padded) {
        const std::string_view name = entries_[index].dos_name;
        const std::size_t mask = slots_.size() - 1;
        for (std::size_t i = hash(padded, name.size()) & mask;; i = (i + 1) & mask) {
            std::uint32_t& s = slots_[i];
            if (s == 0) {
                s = static_cast<std::uint32_t>(index + 1);
                return true;
            }
            if (same(entries_[s - 1].dos_name, name)) return false;
        }
    }

private:
    static std::uint8_t at(std::string_view name, std::size_t i) {
        const auto b = static_cast<std::uint8_t>(name[i]);
        return i == 0 && b == 0x05 ? 0xE5 : b;
    }
    static std::size_t hash(const Padded& padded, std::size_t size) {
        std::uint64_t low, high;
        std::memcpy(&low, padded.data(), 8);
        std::memcpy(&high, padded.data() + 8, 8);
        constexpr std::uint64_t first_byte = std::endian::native == std::endian::little ? 0xFF : 0xFFull << 56;
        if (padded[0] == 0x05) low ^= first_byte & ((0x05 ^ 0xE5) * formats::words::ones);
        const std::uint64_t h = (low * 0x9E3779B97F4A7C15u) ^ ((high + size) * 0xC2B2AE3D27D4EB4Fu);
        return static_cast<std::size_t>(h ^ (h >> 29));
    }
    static bool same(std::string_view a, std::string_view b) {
        if (a.size() != b.size()) return false;
        for (std::size_t i = 0; i < a.size(); ++i)
            if (at(a, i) != at(b, i)) return false;
        return true;
    }

    const std::vector<DirEntry>& entries_;
    std::array<std::uint32_t, 128> inline_;  // entry + 1; 0 for a free slot
    std::vector<std::uint32_t> heap_;
    std::span<std::uint32_t> slots_;
};

bool pseudo_file_system(std::string_view name) {
    return name == "proc" || name == "sys" || name == "dev" || name == "run";
}

// The view of names sorted by host name: each record made once, in its
// final place. Names: size(), name(i), type(i), and host_name(i), what the
// record's host name is made from.
template <class Names>
std::vector<DirEntry> view_of(Names& names, bool host_root) {
    std::vector<DirEntry> out;
    out.reserve(names.size());
    TakenNames taken(out, names.size());
    // Each name is made here, in the table's form.
    TakenNames::Padded padded;
    const auto name_space = [&padded] {
        padded.fill(0);
        return std::span<char, dosname::longest_name>(padded.data(), dosname::longest_name);
    };
    // Plain names first, so that an alias never takes a name a file holds.
    // The names taken are those in `out`, which moves no more from here on.
    for (std::size_t i = 0; i < names.size(); ++i) {
        const std::string_view name = names.name(i);
        if (host_root && pseudo_file_system(name)) continue;
        const std::size_t n = dosname::plain_name(name, name_space());
        DirEntry& e = out.emplace_back(DirEntry{names.host_name(i), std::string(padded.data(), n), names.type(i)});
        if (n != 0 && !taken.take(out.size() - 1, padded)) e.dos_name.clear();
    }
    for (std::size_t i = 0; i < out.size(); ++i) {
        DirEntry& e = out[i];
        if (!e.dos_name.empty()) continue;
        for (unsigned salt = 0;; ++salt) {
            e.dos_name.assign(padded.data(), dosname::alias(e.host_name, salt, name_space()));
            if (taken.take(i, padded)) break;
        }
    }
    return out;
}

struct ListedNames {
    const host::DirectoryListing& listing;
    std::size_t size() const { return listing.size(); }
    std::string_view name(std::size_t i) const { return listing.name(i); }
    std::string host_name(std::size_t i) const { return std::string(listing.name(i)); }
    host::Type type(std::size_t i) const { return listing.type(i); }
};

struct GivenNames {
    std::vector<host::Entry>& entries;
    std::size_t size() const { return entries.size(); }
    std::string_view name(std::size_t i) const { return entries[i].name; }
    std::string&& host_name(std::size_t i) const { return std::move(entries[i].name); }
    host::Type type(std::size_t i) const { return entries[i].type; }
};

}  // namespace

DosError parse_dos_path(std::string_view path, int current_drive,
                        const std::array<std::vector<std::string>, 26>& current_directories, DosPath& out) {
    out = DosPath{};
    out.drive = current_drive;
    if (path.size() >= 2 && path[1] == ':' && !is_sjis_lead(static_cast<std::uint8_t>(path[0]))) {
        const char d = path[0];
        if (d >= 'a' && d <= 'z') {
            out.drive = d - 'a';
        } else if (d >= 'A' && d <= 'Z') {
            out.drive = d - 'A';
        } else {
            return DosError::invalid_drive;
        }
        path.remove_prefix(2);
    }
    if (path.empty() || !is_separator(path[0])) out.components = current_directories[out.drive];
    std::string part;
    auto finish = [&] {
        if (part == "..") {
            if (!out.components.empty()) out.components.pop_back();
        } else if (!part.empty() && part != ".") {
            out.components.push_back(part);
        }
        part.clear();
    };
    for (std::size_t i = 0; i < path.size(); ++i) {
        const auto b = static_cast<std::uint8_t>(path[i]);
        if (is_sjis_lead(b) && i + 1 < path.size()) {
            part += path[i];
            part += path[++i];
        } else if (is_separator(path[i])) {
            finish();
        } else {
            part += path[i];
        }
    }
    out.trailing_separator = !path.empty() && is_separator(path.back()) &&
                             !(path.size() >= 2 && is_sjis_lead(static_cast<std::uint8_t>(path[path.size() - 2])));
    finish();
    return DosError::ok;
}

std::vector<DirEntry> dos_view(std::vector<host::Entry> host_entries, bool host_root) {
    const auto by_name = [](const host::Entry& a, const host::Entry& b) { return a.name < b.name; };
    // Entries come sorted mostly.
    if (!std::is_sorted(host_entries.begin(), host_entries.end(), by_name))
        std::sort(host_entries.begin(), host_entries.end(), by_name);
    GivenNames names{host_entries};
    return view_of(names, host_root);
}

std::vector<DirEntry> dos_view(const host::DirectoryListing& listing, bool host_root) {
    ListedNames names{listing};
    return view_of(names, host_root);
}

const DirEntry* lookup(const std::vector<DirEntry>& entries, std::string_view component) {
    const auto utf8 = cp932_to_utf8(component);
    if (utf8) {
        auto it = std::lower_bound(entries.begin(), entries.end(), *utf8,
                                   [](const DirEntry& e, const std::string& n) { return e.host_name < n; });
        if (it != entries.end() && it->host_name == *utf8) return &*it;
    }
    for (const auto& e : entries)
        if (dosname::same(e.dos_name, component)) return &e;
    if (utf8)
        for (const auto& e : entries)
            if (dosname::ascii_iequal(e.host_name, *utf8)) return &e;
    return nullptr;
}

void DriveTable::map(int drive, std::string host_directory) {
    roots_[drive] = std::move(host_directory);
    current_[drive].clear();
}

void DriveTable::unmap(int drive) {
    roots_[drive].reset();
    current_[drive].clear();
}

bool DriveTable::mapped(int drive) const { return drive >= 0 && drive < count && roots_[drive].has_value(); }

const std::string& DriveTable::root(int drive) const { return *roots_[drive]; }

const std::vector<DirEntry>* DriveTable::listing(const std::string& host_dir, int& error) {
    error = 0;
    const std::uint64_t pass = pass_depth_ > 0 ? pass_ : 0;
    auto it = cache_.find(host_dir);
    if (pass != 0 && it != cache_.end() && it->second.checked_in_pass == pass) return &it->second.entries;
    host::Status st;
    if (const int e = host::status(host_dir, st, true); e != 0) {
        cache_.erase(host_dir);
        error = e;
        return nullptr;
    }
    if (st.type != host::Type::directory) {
        cache_.erase(host_dir);
        error = ENOTDIR;
        return nullptr;
    }
    if (it != cache_.end() && same_status(it->second.status, st)) {
        const bool unchanged =
            to_time_point(st.mtime) + timestamp_slack < it->second.read_at ||
            (outside_depth_ == 0 && it->second.outside_runs == outside_runs_ && in_own_tree(host_dir));
        if (unchanged) {
            it->second.checked_in_pass = pass;
            return &it->second.entries;
        }
    }
    const auto now = std::chrono::system_clock::now();
    host::DirectoryListing raw;
    if (const int e = raw.read(host_dir); e != 0) {
        cache_.erase(host_dir);
        error = e;
        return nullptr;
    }
    if (it == cache_.end()) {
        if (cache_.size() >= 512) cache_.clear();
        it = cache_.try_emplace(host_dir).first;
    }
    Cached& c = it->second;
    c.entries = dos_view(raw, host_dir == "/");
    c.status = st;
    c.read_at = now;
    c.outside_runs = outside_runs_;
    c.checked_in_pass = pass;
    return &c.entries;
}

bool DriveTable::in_own_tree(const std::string& host_dir) const {
    if (own_tree_.empty() || host_dir.compare(0, own_tree_.size(), own_tree_) != 0) return false;
    return host_dir.size() == own_tree_.size() || host_dir[own_tree_.size()] == '/';
}

void DriveTable::forget(const std::string& host_dir) { cache_.erase(host_dir); }

}  // namespace machine
