/*
 * Orders the catalogue's entries in place. sort_catalogue picks one comparison function from the
 * stored sort order, and that function reads the same global code again to learn its direction, so
 * the code must not change during a sort. Each comparison settles the archive group first, then
 * its own key, then the name as tie-breaker.
 */
#include "catalogue/sort.hpp"

#include <algorithm>
#include <cstring>
#include <string_view>

#include "console/sjis_text.hpp"
#include "state/program_state.hpp"

namespace catalogue {

using state::program;

namespace {

// Plain byte order, as the C library compares strings.
int compare_text(std::string_view a, std::string_view b) {
    const int r = a.compare(b);
    return r < 0 ? -1 : (r > 0 ? 1 : 0);
}

std::int16_t code() { return program.catalogue.sort_order; }

// Archives first, whatever the direction: LZH, then ZIP, then ARC.
int compare_groups(const ArchiveEntry& a, const ArchiveEntry& b) {
    // The sign is turned round so the higher group leads: LZH (4) against ZIP (3) gives -1.
    // Callers return this before applying a direction, so descending order leaves the groups where
    // they are.
    const int ga = archive_group(a.name);
    const int gb = archive_group(b.name);
    return ga == gb ? 0 : (ga > gb ? -1 : 1);
}

int names(const ArchiveEntry& a, const ArchiveEntry& b, bool ascending) {
    const int r = compare_text(name_of(a), name_of(b));
    return ascending ? r : -r;
}

// The part of the name from its first "." on; empty when it has none.
std::string_view extension_of(const ArchiveEntry& e) {
    const std::string_view name = name_of(e);
    const std::size_t dot = name.find('.');
    return dot == std::string_view::npos ? std::string_view{} : name.substr(dot);
}

}  // namespace

int archive_group(const char* name) {
    char upper[sizeof(ArchiveEntry::name)] = {};
    // Copies at most one byte less than the zero-filled buffer holds, so the text stays terminated
    // even when the name is cut.
    std::strncpy(upper, name, sizeof upper - 1);
    console::sjis_upper(upper);
    const std::string_view n(upper);
    // The test order decides names with several matches: "A.ZIP.LZH" gives 4. A match anywhere
    // counts, not just at the end.
    if (n.find(".LZH") != std::string_view::npos) return 4;
    if (n.find(".ARC") != std::string_view::npos) return 2;
    if (n.find(".ZIP") != std::string_view::npos) return 3;
    return 1;
}

int compare_by_name(const ArchiveEntry& a, const ArchiveEntry& b) {
    if (const int g = compare_groups(a, b)) return g;
    return names(a, b, code() == order::name);
}

int compare_by_extension(const ArchiveEntry& a, const ArchiveEntry& b) {
    if (const int g = compare_groups(a, b)) return g;
    const bool ascending = code() == order::extension;
    const std::string_view ea = extension_of(a);
    const std::string_view eb = extension_of(b);
    int r = 0;
    if (ea.empty() != eb.empty()) {
        // A name without an extension leads ascending and trails descending.
        r = ea.empty() ? -1 : 1;
        return ascending ? r : -r;
    }
    if (!ea.empty()) {
        // Only the dot and three more bytes count: ".tar.gz" and ".tar.xz" both become ".tar",
        // tie, and fall through to the names.
        r = compare_text(ea.substr(0, 4), eb.substr(0, 4));
        if (!ascending) r = -r;
    }
    return r != 0 ? r : names(a, b, ascending);
}

int compare_by_size(const ArchiveEntry& a, const ArchiveEntry& b) {
    if (const int g = compare_groups(a, b)) return g;
    const bool ascending = code() == order::size;
    // Compared as numbers, since byte order would put "1000" before "900".
    const std::uint64_t sa = size_text_value(size_of(a));
    const std::uint64_t sb = size_text_value(size_of(b));
    if (sa != sb) {
        const int r = sa < sb ? -1 : 1;
        return ascending ? r : -r;
    }
    return names(a, b, ascending);
}

int compare_by_date(const ArchiveEntry& a, const ArchiveEntry& b) {
    if (const int g = compare_groups(a, b)) return g;
    const bool ascending = code() == order::date;
    int r = compare_text(date_of(a), date_of(b));
    if (r == 0) r = compare_text(time_of(a), time_of(b));
    if (r != 0) return ascending ? r : -r;
    return names(a, b, ascending);
}

void sort_catalogue(std::int16_t count) {
    if (count <= 1) return;
    int (*compare)(const ArchiveEntry&, const ArchiveEntry&) = nullptr;
    switch (program.catalogue.sort_order) {
    case order::name:
    case order::name + order::descending: compare = compare_by_name; break;
    case order::extension:
    case order::extension + order::descending: compare = compare_by_extension; break;
    case order::size:
    case order::size + order::descending: compare = compare_by_size; break;
    case order::date:
    case order::date + order::descending: compare = compare_by_date; break;
    // Codes without a comparison, 5 and 10 among them, leave the entries as they stand.
    default: return;
    }
    auto& entries = program.catalogue.entries;
    const auto n = std::min<std::size_t>(static_cast<std::size_t>(count), entries.size());
    // std::sort needs a strict "goes before" test, hence < 0: equal entries must give false both
    // ways. Entries that compare equal may end up in either order.
    std::sort(entries.begin(), entries.begin() + static_cast<std::ptrdiff_t>(n),
              [compare](const ArchiveEntry& a, const ArchiveEntry& b) { return compare(a, b) < 0; });
}

}  // namespace catalogue
