#pragma once
// How the archiver stand-ins find the members a command line names. A name
// is first compared byte for byte with the names the archive stores, which
// is how the program names members. Only when that finds nothing is it
// matched without regard to case, separator or encoding, a 12-byte name also
// matching the longer stored name it begins (names typed at the prompt, or
// as the list shows them); such a loose name must then fit one member.
#include <cstddef>
#include <optional>
#include <span>
#include <string>
#include <string_view>
#include <vector>

namespace machine {

class Dos;

// The catalogue keeps this many bytes of a member's name.
inline constexpr std::size_t catalogue_name_bytes = 12;

// The forms a stored name may be given in: the stored bytes, and for a name
// stored in UTF-8 its Shift-JIS form too (when it has one).
std::vector<std::string> member_name_forms(std::string_view stored, bool stored_as_utf8);

// Paths compared as the stand-ins compare them: ASCII letters without case
// (never inside a double-byte character), "\" and "/" alike.
bool same_member_name(std::string_view a, std::string_view b);

enum class NameMatch { none, exact, cut };

// `wanted` against one stored path, loosely: "exact" here means equal
// without regard to case and separator. With `with_directory` the whole paths
// are compared, else only their last components; a wanted name with a
// directory part is always compared whole. A last component with "*" or "?"
// is a DOS wildcard ("*.*" matches every name). A wanted last component of
// exactly 12 bytes matches as `cut` a longer stored one that begins with it.
NameMatch match_member_name(std::string_view wanted, std::string_view stored, bool with_directory);

// A wanted name that chose nothing because it fits `count` members.
struct AmbiguousName {
    std::string name;
    std::size_t count = 0;
    bool operator==(const AmbiguousName&) const = default;
};

struct MemberChoice {
    std::vector<std::size_t> chosen;     // member indices in archive order, each once
    std::vector<std::string> not_found;  // wanted names that matched nothing
    std::vector<AmbiguousName> ambiguous;
};

// `members[i]` holds the forms of member i (member_name_forms), the stored
// bytes first. A name equal to the stored bytes of some member (its last
// component alone, unless `with_directory` or the name has a directory part)
// chooses those; a name beginning ".\" is also tried without it. Otherwise
// a wildcard chooses every member it fits, and any other name is matched
// loosely (match_member_name, and a UTF-8 name with no Shift-JIS form also
// by the form the list shows, "_" for what has none): equal names win over
// cut ones. A name that is no wildcard and fits more than one member
// (loosely, or two members stored under one name) chooses none of them.
MemberChoice choose_members(std::span<const std::string> wanted, std::span<const std::vector<std::string>> members,
                            bool with_directory);

// Whether a pattern's wildcard characters fit a name (DOS style: "*" any
// run, "?" one character, a double-byte character as one; "*.*" every
// name). Time grows with the product of the two lengths, never faster.
bool wildcard_fits(std::string_view pattern, std::string_view name);

// The words after the archive (and target) as wanted names: "@FILE" stands
// for the lines of that DOS text file, blank lines left out.
struct WantedNames {
    std::vector<std::string> names;
    std::vector<std::string> unreadable_lists;  // the "@" files that could not be read
};
WantedNames expand_wanted_names(Dos& dos, std::span<const std::string> words);

// The message for a name that fits several members: "<count> 個のファイルに
// 当てはまるので" and what is not done ("解凍しません", "削除しません").
std::string ambiguous_name_message(const AmbiguousName& name, std::string_view not_done);

// A stored path as the components of a path inside the target: a drive and
// leading separators are dropped (so an absolute path lands inside the
// target), "." components too. Empty when the path climbs out with "..",
// holds a ":" or a control character in a component, or has no name at all.
std::optional<std::vector<std::string>> member_path_inside(std::string_view stored);

// Components joined with "\".
std::string join_dos_path(std::span<const std::string> components);

// Where the last component of a path starts ("\" or "/" separators, a "\"
// that is a trail byte does not count).
std::size_t last_component_start(std::string_view path);

}  // namespace machine
