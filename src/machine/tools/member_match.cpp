/*
 * Selects archive members from command-line words and turns stored paths into checked path
 * components. expand_wanted_names replaces list files with their lines, and choose_members then
 * tries each resulting name on the stored bytes before falling back to match_member_name through
 * matched_loosely. All scanning goes through lead_at, so a trail byte with the value of a
 * separator, letter or wildcard is never taken for one. No state is kept between calls; results
 * are indices into the caller's member list, or new strings.
 */
#include "machine/tools/member_match.hpp"

#include <algorithm>

#include "machine/display/sjis.hpp"
#include "machine/dos/dos.hpp"
#include "formats/zip_names.hpp"

namespace machine {

namespace {

char upper(char c) { return (c >= 'a' && c <= 'z') ? static_cast<char>(c - 'a' + 'A') : c; }

// A lead byte in the last position has no partner and counts as a single character. Callers may
// therefore read s[i + 1] whenever this returns true.
bool lead_at(std::string_view s, std::size_t i) {
    return is_sjis_lead(static_cast<std::uint8_t>(s[i])) && i + 1 < s.size();
}

// The comparison form: ASCII upper case outside double-byte characters,
// every separator "\".
std::string fold(std::string_view s) {
    // The result is as long as the input and keeps every position, since each byte maps to one
    // byte. match_member_name relies on this for its 12-byte comparison.
    std::string out;
    out.reserve(s.size());
    for (std::size_t i = 0; i < s.size(); ++i) {
        if (lead_at(s, i)) {
            out += s[i];
            // The trail byte is copied untouched. It can be 0x5C or fall among the lower case
            // ASCII letters, and changing it would turn the character into another one.
            out += s[++i];
        } else if (s[i] == '/') {
            out += '\\';
        } else {
            out += upper(s[i]);
        }
    }
    return out;
}

// The characters of a folded name, a double-byte character as one.
std::vector<std::string_view> characters(std::string_view s) {
    // The views point into the memory behind `s`, so that string must outlive the returned vector.
    std::vector<std::string_view> out;
    for (std::size_t i = 0; i < s.size(); ++i) {
        const std::size_t n = lead_at(s, i) ? 2 : 1;
        out.push_back(s.substr(i, n));
        i += n - 1;
    }
    return out;
}

// Greedy, going back only to the last "*" seen: a later "*" makes every
// earlier choice final, so no combination of choices is ever retried.
bool glob(std::span<const std::string_view> pattern, std::span<const std::string_view> name) {
    std::size_t p = 0, n = 0;
    // `star` equal to pattern.size() means no "*" has been met yet, so a mismatch then fails at
    // once.
    std::size_t star = pattern.size(), resume = 0;
    while (n < name.size()) {
        if (p < pattern.size() && pattern[p] == "*") {
            star = p++;
            // The "*" first takes an empty run. With "A*B" against "AXBYB", X fails and the run
            // grows to "X"; B then fits but Y is left over, so the run grows again until the final
            // B matches at the end.
            resume = n;
        } else if (p < pattern.size() && (pattern[p] == "?" || pattern[p] == name[n])) {
            ++p;
            ++n;
        } else if (star != pattern.size()) {
            p = star + 1;
            n = ++resume;
        } else {
            return false;
        }
    }
    while (p < pattern.size() && pattern[p] == "*") ++p;
    return p == pattern.size();
}

// Looks at the whole string it is given, so callers that care only about the last component pass
// name_part.
bool has_wildcard(std::string_view s) {
    for (std::size_t i = 0; i < s.size(); ++i) {
        if (lead_at(s, i)) {
            ++i;
            continue;
        }
        if (s[i] == '*' || s[i] == '?') return true;
    }
    return false;
}

// Both arguments must already be folded when case is not to matter, because characters are
// compared here as they stand.
bool wildcard_match(std::string_view pattern, std::string_view name) {
    // DOS takes "*.*" for every name, those without an extension included.
    if (pattern == "*.*" || pattern == "*") return true;
    const auto p = characters(pattern);
    const auto n = characters(name);
    return glob(p, n);
}

std::string_view dir_part(std::string_view path) { return path.substr(0, last_component_start(path)); }
std::string_view name_part(std::string_view path) { return path.substr(last_component_start(path)); }

}  // namespace

// Gives 0 without a separator and path.size() when the path ends in one, so name_part is then
// empty. For "A\B.C" it is 2, making dir_part "A\" with its separator kept.
std::size_t last_component_start(std::string_view path) {
    std::size_t start = 0;
    for (std::size_t i = 0; i < path.size(); ++i) {
        if (lead_at(path, i)) {
            ++i;
            continue;
        }
        if (path[i] == '\\' || path[i] == '/') start = i + 1;
    }
    return start;
}

std::vector<std::string> member_name_forms(std::string_view stored, bool stored_as_utf8) {
    std::vector<std::string> forms{std::string(stored)};
    if (stored_as_utf8) {
        // The converted form is added only when it differs from the stored bytes, so a pure ASCII
        // name keeps a single form.
        if (const auto sjis = utf8_to_cp932(stored); sjis && *sjis != stored) forms.push_back(*sjis);
    }
    return forms;
}

bool same_member_name(std::string_view a, std::string_view b) { return fold(a) == fold(b); }

NameMatch match_member_name(std::string_view wanted, std::string_view stored, bool with_directory) {
    const std::string w = fold(wanted);
    std::string s = fold(stored);
    // A directory entry may be stored with its closing separator.
    if (!s.empty() && s.back() == '\\' && s.size() > 1) s.pop_back();
    const std::string_view w_dir = dir_part(w);
    const std::string_view w_name = name_part(w);
    // A lone leading separator counts as a directory part. "\A.TXT" is thus compared whole and,
    // once trimmed, fits only a member stored without a directory.
    const bool whole = with_directory || !w_dir.empty();
    // Leading separators say nothing about where a member lies.
    auto trim = [](std::string_view d) {
        while (!d.empty() && d.front() == '\\') d.remove_prefix(1);
        return d;
    };
    if (whole && trim(w_dir) != trim(dir_part(s))) {
        // A wildcard name without a directory still means every directory.
        if (!(w_dir.empty() && has_wildcard(w_name))) return NameMatch::none;
    }
    const std::string_view s_name = name_part(s);
    if (has_wildcard(w_name)) return wildcard_match(w_name, s_name) ? NameMatch::exact : NameMatch::none;
    if (w_name == s_name) return NameMatch::exact;
    // Lengths are in bytes: "LONGFILENAME" has 12 and fits "LONGFILENAME.TXT" as cut. A name cut
    // in the middle of a double-byte character still fits, because fold leaves the lone lead byte
    // unchanged.
    if (w_name.size() == catalogue_name_bytes && s_name.size() > w_name.size() && s_name.substr(0, w_name.size()) == w_name)
        return NameMatch::cut;
    return NameMatch::none;
}

bool wildcard_fits(std::string_view pattern, std::string_view name) {
    return wildcard_match(fold(pattern), fold(name));
}

namespace {

// The forms a member is matched by loosely: its forms, and for a UTF-8
// name without a Shift-JIS form the one the list shows.
std::vector<std::string> loose_forms(const std::vector<std::string>& forms) {
    // The loop walks `forms` while additions go to `out`, so push_back cannot invalidate the
    // iteration.
    std::vector<std::string> out = forms;
    for (const std::string& form : forms) {
        const bool non_ascii =
            std::any_of(form.begin(), form.end(), [](char c) { return static_cast<std::uint8_t>(c) >= 0x80; });
        if (non_ascii && formats::is_valid_utf8(form) && !utf8_to_cp932(form)) out.push_back(utf8_to_cp932_lossy(form, '_'));
    }
    return out;
}

// The members whose stored bytes are `wanted`, whole or by last component.
std::vector<std::size_t> stored_exactly(std::string_view wanted, std::span<const std::vector<std::string>> members,
                                        bool with_directory) {
    const bool whole = with_directory || last_component_start(wanted) != 0;
    std::vector<std::size_t> found;
    for (std::size_t i = 0; i < members.size(); ++i) {
        if (members[i].empty()) continue;
        // Only the first form counts here, which is why member_name_forms must put the stored
        // bytes first.
        const std::string_view stored = members[i].front();
        if (whole ? stored == wanted : name_part(stored) == wanted) found.push_back(i);
    }
    return found;
}

std::vector<std::size_t> matched_loosely(std::string_view wanted, std::span<const std::vector<std::string>> members,
                                         bool with_directory) {
    std::vector<std::size_t> equal, cut;
    for (std::size_t i = 0; i < members.size(); ++i) {
        NameMatch best = NameMatch::none;
        for (const std::string& form : loose_forms(members[i])) {
            const NameMatch m = match_member_name(wanted, form, with_directory);
            if (m == NameMatch::exact) {
                best = m;
                break;
            }
            // A cut match does not end the search, since a later form of the same member may still
            // match exactly.
            if (m == NameMatch::cut) best = m;
        }
        if (best == NameMatch::exact) equal.push_back(i);
        if (best == NameMatch::cut) cut.push_back(i);
    }
    // Cut matches count only when no member is equal. Typing a full 12-byte name therefore selects
    // that member alone, even beside longer names that begin with it.
    return equal.empty() ? cut : equal;
}

}  // namespace

MemberChoice choose_members(std::span<const std::string> wanted, std::span<const std::vector<std::string>> members,
                            bool with_directory) {
    MemberChoice choice;
    // One flag per member, so two words that fit the same member choose it once, and the order of
    // the words does not affect the result.
    std::vector<bool> picked(members.size(), false);
    for (const std::string& w : wanted) {
        // "*.*" is every member, even beside one stored under that name.
        std::vector<std::size_t> take =
            w == "*.*" ? std::vector<std::size_t>{} : stored_exactly(w, members, with_directory);
        // The length test keeps a bare ".\" from being reduced to an empty name.
        const bool dotted = w.size() > 2 && w[0] == '.' && (w[1] == '\\' || w[1] == '/');
        // Without the prefix the name may lose its directory part: ".\A.TXT" is first compared as
        // a whole path, then "A.TXT" by last component unless `with_directory` is set.
        if (take.empty() && dotted) take = stored_exactly(std::string_view(w).substr(2), members, with_directory);
        // Must be taken before the loose search refills `take`. It also covers a stored name that
        // itself contains "*" or "?", which is then handled as one name and not as a pattern.
        const bool exact = !take.empty();
        bool loose = false;
        if (!exact) {
            const std::string_view name = dotted ? std::string_view(w).substr(2) : std::string_view(w);
            take = matched_loosely(name, members, with_directory);
            // Stays false for a wildcard, which is what lets it choose several members below.
            loose = !has_wildcard(name_part(name));
        }
        if (take.empty()) {
            choice.not_found.push_back(w);
            continue;
        }
        // Never "all of them" for a name meant for one member: two members
        // stored under one name, or a loose name fitting several.
        if (take.size() > 1 && (loose || exact)) {
            // Without `with_directory`, "README" beside stored "A\README" and "B\README" ends here
            // with a count of 2. Members picked by other words stay picked, so the caller decides
            // whether to go on.
            choice.ambiguous.push_back({w, take.size()});
            continue;
        }
        for (std::size_t i : take) picked[i] = true;
    }
    for (std::size_t i = 0; i < members.size(); ++i)
        if (picked[i]) choice.chosen.push_back(i);
    return choice;
}

std::string ambiguous_name_message(const AmbiguousName& name, std::string_view not_done) {
    return std::to_string(name.count) + " 個のファイルに当てはまるので" + std::string(not_done) + ":";
}

WantedNames expand_wanted_names(Dos& dos, std::span<const std::string> words) {
    WantedNames out;
    for (const std::string& word : words) {
        // A lone "@" is kept as an ordinary name.
        if (word.size() < 2 || word[0] != '@') {
            out.names.push_back(word);
            continue;
        }
        const std::string list = word.substr(1);
        FileHandle handle = 0;
        if (failed(dos.open(list, OpenMode::read, handle))) {
            out.unreadable_lists.push_back(list);
            continue;
        }
        std::string text;
        std::uint8_t buffer[4096];
        for (;;) {
            std::size_t n = 0;
            if (failed(dos.read(handle, buffer, n))) {
                // Leaves only the read loop, so the handle is still closed. Lines read before the
                // failure are still added to `names`, so callers need to look at unreadable_lists
                // before using them.
                out.unreadable_lists.push_back(list);
                break;
            }
            if (n == 0) break;
            text.append(reinterpret_cast<const char*>(buffer), n);
        }
        dos.close(handle);
        // A DOS text file: CR LF or LF line ends, perhaps a Ctrl+Z at the end.
        if (const std::size_t eof = text.find('\x1A'); eof != std::string::npos) text.resize(eof);
        std::size_t start = 0;
        while (start < text.size()) {
            std::size_t end = text.find('\n', start);
            if (end == std::string::npos) end = text.size();
            std::string line = text.substr(start, end - start);
            // For a last line without a newline, `end` is text.size(), so `start` passes the end
            // and the loop stops.
            start = end + 1;
            while (!line.empty() && (line.back() == '\r' || line.back() == ' ' || line.back() == '\t')) line.pop_back();
            std::size_t first = 0;
            while (first < line.size() && (line[first] == ' ' || line[first] == '\t')) ++first;
            // Blanks inside the line stay part of the name. A line starting with "@" is added as
            // it is, so lists do not nest.
            if (first < line.size()) out.names.push_back(line.substr(first));
        }
    }
    return out;
}

std::optional<std::vector<std::string>> member_path_inside(std::string_view stored) {
    std::string_view rest = stored;
    // The drive has to go before the scan, which rejects any ":" left over. "C:\A\.\B" gives "A"
    // and "B".
    if (rest.size() >= 2 && rest[1] == ':' && ((rest[0] >= 'A' && rest[0] <= 'Z') || (rest[0] >= 'a' && rest[0] <= 'z')))
        rest.remove_prefix(2);
    std::vector<std::string> parts;
    std::string part;
    bool bad = false;
    auto finish = [&] {
        if (part == "..") bad = true;
        // Empty parts come from leading, doubled or closing separators and are skipped. A ".."
        // does get pushed, but `bad` discards the whole result.
        if (!part.empty() && part != ".") parts.push_back(part);
        part.clear();
    };
    for (std::size_t i = 0; i < rest.size(); ++i) {
        const auto b = static_cast<std::uint8_t>(rest[i]);
        // Both bytes are taken together, so a trail byte of 0x5C does not split the component.
        if (lead_at(rest, i)) {
            part += rest[i];
            part += rest[++i];
            continue;
        }
        if (b == '\\' || b == '/') {
            finish();
            continue;
        }
        if (b < 0x20 || b == ':' || b == 0x7F) bad = true;
        part += rest[i];
    }
    // The last component has no separator after it and would be lost without this call.
    finish();
    if (bad || parts.empty()) return std::nullopt;
    return parts;
}

std::string join_dos_path(std::span<const std::string> components) {
    std::string out;
    for (const std::string& c : components) {
        // The separator depends on `out` already holding text, so the result never starts with one
        // the components did not contain. No components give an empty string.
        if (!out.empty()) out += '\\';
        out += c;
    }
    return out;
}

}  // namespace machine
