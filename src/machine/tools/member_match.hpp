#pragma once
// How the archiver stand-ins find the members a command line names. Names on
// the line come from the catalogue: upper case, "\" separators, Shift-JIS, the
// name part cut to 12 bytes. They are matched against the names the archive
// really stores without regard to case, separator or encoding, and a cut
// name also matches the longer stored name it begins.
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

// `wanted` against one stored path. With `with_directory` the whole paths
// are compared, else only their last components; a wanted name with a
// directory part is always compared whole. A last component with "*" or "?"
// is a DOS wildcard ("*.*" matches every name). A wanted last component of
// exactly 12 bytes matches as `cut` a longer stored one that begins with it.
NameMatch match_member_name(std::string_view wanted, std::string_view stored, bool with_directory);

struct MemberChoice {
    std::vector<std::size_t> chosen;     // member indices in archive order, each once
    std::vector<std::string> not_found;  // wanted names that matched nothing
    // Wanted names that matched no member exactly and more than one as cut
    // names; none of those members is chosen for them when such names are
    // refused.
    std::vector<std::string> ambiguous;
};

// `members[i]` holds the forms of member i (member_name_forms). An exact
// match wins over cut ones; with `refuse_ambiguous` a cut name that fits
// several members chooses none of them, else it chooses them all.
MemberChoice choose_members(std::span<const std::string> wanted, std::span<const std::vector<std::string>> members,
                            bool with_directory, bool refuse_ambiguous);

// The words after the archive (and target) as wanted names: "@FILE" stands
// for the lines of that DOS text file, blank lines left out.
struct WantedNames {
    std::vector<std::string> names;
    std::vector<std::string> unreadable_lists;  // the "@" files that could not be read
};
WantedNames expand_wanted_names(Dos& dos, std::span<const std::string> words);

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
