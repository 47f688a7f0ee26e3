// Find first / find next.
#include <algorithm>
#include <cstring>

#include "machine/dos/dos.hpp"
#include "machine/dos/dos_names.hpp"
#include "machine/dos/dos_state.hpp"
#include "machine/pc/machine.hpp"

namespace machine {

namespace {

// Searches a program never finished are dropped, oldest first, beyond this.
constexpr std::size_t max_searches = 256;

// A leading dot makes an entry hidden. A link sets no bit for its type, so even a link to a
// directory is found by a search for plain files.
std::uint8_t search_class(const std::string& host_name, host::Type type) {
    std::uint8_t a = 0;
    if (!host_name.empty() && host_name[0] == '.') a |= dos_attr::hidden;
    if (type == host::Type::directory) a |= dos_attr::directory;
    if (type == host::Type::other) a |= dos_attr::system;
    return a;
}

// Hidden, system and directory entries are found only when asked for.
bool wanted(std::uint8_t entry_class, std::uint8_t asked) {
    // Each of these three bits the entry has must be asked for: a hidden directory sought with the
    // directory bit alone leaves the hidden bit over and is passed by.
    return (entry_class & static_cast<std::uint8_t>(~asked) &
            (dos_attr::hidden | dos_attr::system | dos_attr::directory)) == 0;
}

// The program's own record carries the search from call to call: byte 0 holds the drive counted
// from 1, bytes 1 to 4 the id, low byte first. Id 0102h on C: gives 03 02 01 00 00.
void put_id(FindData& data, int drive, std::uint32_t id) {
    std::memset(data.reserved, 0, sizeof data.reserved);
    data.reserved[0] = static_cast<std::uint8_t>(drive + 1);
    for (int i = 0; i < 4; ++i) data.reserved[1 + i] = static_cast<std::uint8_t>(id >> (8 * i));
}

// Must read the bytes in the order put_id writes them; the drive byte is not looked at.
std::uint32_t get_id(const FindData& data) {
    std::uint32_t id = 0;
    for (int i = 0; i < 4; ++i) id |= static_cast<std::uint32_t>(data.reserved[1 + i]) << (8 * i);
    return id;
}

}  // namespace

namespace {

// Fills the record from the next match that is still there; false at the end.
bool fill_next(const Dos::State& s, Search& search, FindData& data) {
    // `next` moves on before the match is examined, so one that has gone is not tried again. The
    // reserved bytes are left alone, which lets find_next go on with the same record.
    while (search.next < search.matches.size()) {
        const Search::Match& m = search.matches[search.next++];
        // A match with known values is answered from them as find_first saw them, without asking
        // the host.
        if (m.known) {
            data.attrib = m.known->attributes;
            data.size = m.known->size;
            host::to_dos_time(m.known->time, data.wr_date, data.wr_time);
            const std::string name = dosname::stored_form(m.dos_name);
            std::memset(data.name, 0, sizeof data.name);
            std::memcpy(data.name, name.data(), std::min(name.size(), sizeof data.name - 1));
            return true;
        }
        host::Status st;
        // The link itself is looked at here, so a link whose target is missing still appears, with
        // size 0 and its own time.
        if (host::status(m.host_path, st, false) != 0) continue;  // gone since the search began
        const bool dot_entry = m.dos_name == "." || m.dos_name == "..";
        // For "." and ".." the end of the path would be the directory's real name, so no host name
        // is taken from it.
        const std::string host_name = dot_entry ? std::string() : m.host_path.substr(m.host_path.rfind('/') + 1);
        data.attrib = dot_entry ? dos_attr::directory : s.attributes_of(m.host_path, host_name, m.type);
        std::timespec when = st.mtime;
        std::uint64_t size = st.type == host::Type::file ? st.size : 0;
        if (m.type == host::Type::link) {
            // A link shows what it points at when that is a file.
            host::Status target;
            if (host::status(m.host_path, target, true) == 0 && target.type == host::Type::file) {
                size = target.size;
                when = target.mtime;
            }
        }
        // The record has 32 bits for the size: a file of 5 GB shows as FFFFFFFFh instead of its
        // low 32 bits.
        data.size = static_cast<std::uint32_t>(std::min<std::uint64_t>(size, 0xFFFFFFFF));
        host::to_dos_time(when, data.wr_date, data.wr_time);
        const std::string name = dosname::stored_form(m.dos_name);
        std::memset(data.name, 0, sizeof data.name);
        // At most one byte less than the field is copied, so the zero that ends the name stays.
        std::memcpy(data.name, name.data(), std::min(name.size(), sizeof data.name - 1));
        return true;
    }
    return false;
}

}  // namespace

// Gathers every match at once, answers with the first and keeps the rest under an id for
// find_next. Names created later do not join a search under way, and names deleted meanwhile are
// skipped by fill_next.
DosError Dos::find_first(std::string_view pattern, std::uint8_t attributes, FindData& data) {
    State& s = *state_;
    s.machine.note_activity();
    Target t;
    if (const DosError e = s.resolve(pattern, t); failed(e)) return e;
    // The root has no name to search for, and a path ending in a separator names none either.
    if (t.is_root() || t.trailing_separator) return DosError::path_not_found;
    const bool wild = dosname::has_wildcards(t.name);
    // An empty result is told differently for a pattern and for a single name.
    const DosError none = wild ? DosError::no_more_files : DosError::file_not_found;
    // 08h alone asks for the volume label, and these drives have none.
    if (attributes == dos_attr::volume) return none;

    Search search;
    // An entry of Z: or T: while only DOS knows it.
    auto match_of = [&](const DirEntry& e) {
        Search::Match m{host::join(t.parent_host, e.host_name), e.dos_name, e.type, std::nullopt};
        if (s.on_pending_program_drive(t.drive)) {
            // An entry not among the machine files stays without known values, and fill_next asks
            // the host about it.
            if (const auto f = s.machine_files.find(e.host_name); f != s.machine_files.end())
                m.known = Search::Match::Known{static_cast<std::uint32_t>(f->second.contents.size()),
                                               dos_attr::archive, s.machine_files_time};
        } else if (s.on_pending_temporary_drive(t.drive)) {
            if (const auto* n = s.temporary_tree.find(State::pending_path(m.host_path)))
                m.known = Search::Match::Known{0, s.pending_attributes(e.host_name, *n), n->time};
        }
        return m;
    };
    // "." and "..": a directory of T: not yet made and the one holding it.
    auto dot_match = [&](const std::string& host_path, const char* name) {
        Search::Match m{host_path, name, host::Type::directory, std::nullopt};
        if (s.on_pending_temporary_drive(t.drive)) {
            const auto* n = s.temporary_tree.find(State::pending_path(host_path));
            m.known = Search::Match::Known{0, dos_attr::directory, n ? n->time : s.machine_files_time};
        }
        return m;
    };
    if (wild) {
        const auto p = dosname::make_pattern(t.name);
        if (!p) return DosError::file_not_found;
        const bool at_root = t.parent_dos.empty();
        // The root has no dot entries; elsewhere they come first, and only when directories are
        // asked for.
        if (!at_root && (attributes & dos_attr::directory)) {
            // The parent is what stands before the last slash, but at least one character is kept:
            // "/srv/c" gives "/srv", and "/srv" gives "/" rather than an empty path.
            const std::string parent_of =
                s.on_pending_temporary_drive(t.drive)
                    ? t.parent_host.substr(0, t.parent_host.rfind('/'))
                    : t.parent_host.substr(0, std::max<std::size_t>(t.parent_host.rfind('/'), 1));
            if (dosname::matches(*p, ".")) search.matches.push_back(dot_match(t.parent_host, "."));
            if (dosname::matches(*p, "..")) search.matches.push_back(dot_match(parent_of, ".."));
        }
        DosError err;
        const auto* entries = s.list(t.drive, t.parent_host, false, err);
        if (!entries) return err;
        for (const DirEntry& e : *entries) {
            // The pattern is held against the DOS name, so a long host name is found by its alias.
            if (!dosname::matches(*p, e.dos_name) || !wanted(search_class(e.host_name, e.type), attributes)) continue;
            search.matches.push_back(match_of(e));
        }
    } else if (t.entry && wanted(search_class(t.entry->host_name, t.entry->type), attributes)) {
        // Without wildcards there is at most one match, the entry resolve has already found.
        search.matches.push_back(match_of(*t.entry));
    }

    // Covers both an empty list and one whose matches have all gone from the host; no search is
    // kept then.
    if (!fill_next(s, search, data)) return none;
    const std::uint32_t id = s.next_search++;
    // When the counter wraps it skips 0, the id a zeroed record would give.
    if (s.next_search == 0) s.next_search = 1;
    // The id is written even when nothing is left to find; find_next then meets an unknown id and
    // reports no_more_files.
    put_id(data, t.drive, id);
    if (search.next < search.matches.size()) {
        // A program that goes on with a dropped search gets no_more_files.
        if (s.searches.size() >= max_searches) s.searches.erase(s.searches.begin());
        s.searches.emplace(id, std::move(search));
    }
    return DosError::ok;
}

// All it needs from the program is the id in the record, so the record must come back with its
// reserved bytes unchanged.
DosError Dos::find_next(FindData& data) {
    State& s = *state_;
    s.machine.note_activity();
    auto it = s.searches.find(get_id(data));
    if (it == s.searches.end()) return DosError::no_more_files;
    const bool found = fill_next(s, it->second, data);
    // The search goes as soon as its last match is handed out, so one a program follows to its end
    // takes up no place afterwards.
    if (!found || it->second.next >= it->second.matches.size()) s.searches.erase(it);
    return found ? DosError::ok : DosError::no_more_files;
}

}  // namespace machine
