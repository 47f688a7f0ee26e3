#include "machine/dos/dos_drives.hpp"

#include <algorithm>
#include <bit>
#include <cerrno>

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
// first byte 05h as E5h): an open-addressed table of views, since a listing
// asks once per entry and keeps no name of its own.
class TakenNames {
public:
    explicit TakenNames(std::size_t count) : slots_(std::bit_ceil(2 * count + 2)) {}

    // Whether name was free; it is taken from now on. name must outlive the table.
    bool take(std::string_view name) {
        const std::size_t mask = slots_.size() - 1;
        for (std::size_t i = hash(name) & mask;; i = (i + 1) & mask) {
            Slot& s = slots_[i];
            if (!s.used) {
                s = {name, true};
                return true;
            }
            if (same(s.name, name)) return false;
        }
    }

private:
    struct Slot {
        std::string_view name;
        bool used = false;
    };

    static std::uint8_t at(std::string_view name, std::size_t i) {
        const auto b = static_cast<std::uint8_t>(name[i]);
        return i == 0 && b == 0x05 ? 0xE5 : b;
    }
    static std::size_t hash(std::string_view name) {
        std::uint64_t h = 14695981039346656037u;
        for (std::size_t i = 0; i < name.size(); ++i) h = (h ^ at(name, i)) * 1099511628211u;
        return static_cast<std::size_t>(h ^ (h >> 29));
    }
    static bool same(std::string_view a, std::string_view b) {
        if (a.size() != b.size()) return false;
        for (std::size_t i = 0; i < a.size(); ++i)
            if (at(a, i) != at(b, i)) return false;
        return true;
    }

    std::vector<Slot> slots_;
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
    std::vector<DirEntry> out;
    out.reserve(host_entries.size());
    for (auto& e : host_entries) {
        if (host_root && (e.name == "proc" || e.name == "sys" || e.name == "dev" || e.name == "run")) continue;
        out.push_back({std::move(e.name), {}, e.type});
    }
    const auto by_host_name = [](const DirEntry& a, const DirEntry& b) { return a.host_name < b.host_name; };
    // A host listing comes sorted already.
    if (!std::is_sorted(out.begin(), out.end(), by_host_name)) std::sort(out.begin(), out.end(), by_host_name);
    // Plain names first, so that an alias never takes a name a file holds.
    // The names taken are those in `out`, which moves no more from here on.
    TakenNames taken(out.size());
    std::vector<std::size_t> need_alias;
    for (std::size_t i = 0; i < out.size(); ++i) {
        if (auto plain = dosname::plain_name(out[i].host_name)) {
            out[i].dos_name = std::move(*plain);
            if (taken.take(out[i].dos_name)) continue;
            out[i].dos_name.clear();
        }
        need_alias.push_back(i);
    }
    for (std::size_t i : need_alias) {
        for (unsigned salt = 0;; ++salt) {
            out[i].dos_name = dosname::alias(out[i].host_name, salt);
            if (taken.take(out[i].dos_name)) break;
        }
    }
    return out;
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
    std::vector<host::Entry> raw;
    if (const int e = host::list_directory(host_dir, raw); e != 0) {
        cache_.erase(host_dir);
        error = e;
        return nullptr;
    }
    if (it == cache_.end()) {
        if (cache_.size() >= 512) cache_.clear();
        it = cache_.try_emplace(host_dir).first;
    }
    Cached& c = it->second;
    c.entries = dos_view(std::move(raw), host_dir == "/");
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
