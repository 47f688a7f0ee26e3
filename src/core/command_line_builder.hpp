#pragma once
// The archiver command lines: the tool and options in front, the members
// behind, in batches that keep every line within what the DOS command tail
// can carry. Pure text work; nothing here runs or reads anything.
#include <cstddef>
#include <span>
#include <string>
#include <string_view>
#include <vector>

#include "state/core_state.hpp"

namespace core {

using state::ToolSet;

// The commands that hand members to an archiver.
enum class Command {
    execute,
    view,
    edit,          // extracting the members to edit
    edit_move_back,
    delete_members,
    self_extract,
    extract,
    open_nested,   // extracting a member that is itself an archive
};

// The longest line the command interpreter is given.
inline constexpr std::size_t max_line_length = 123;

// The name of the member list file in the temporary directory.
inline constexpr char member_list_name[] = ")ZARVO(.$$$";

// The unpacker with LFD or LHE put in place of LHA for LZH archives, when
// they were found (LHE before LFD); the unpacker itself for the others.
std::string unpacker_for_extraction(const ToolSet& tools);

// The tool and options part of a command's line, ending with a blank. For
// LZH, Extract and Delete drop the "p" option when every member is chosen.
std::string command_prefix(Command command, const ToolSet& tools, bool every_member_tagged);

// The tool and options that move a nested archive back into its parent,
// chosen by the parent's (upper-cased) path rather than the current family:
// ".ARC" with PKPAK or PKARC, ".ZIP", else LZH. Ends with a blank.
std::string move_in_command(std::string_view parent_path, bool pkpak_found);

// The Extract target as it goes on the line: "\" appended unless it is
// empty, a drive alone ("C:") or already ends with one.
std::string extraction_target(std::string_view target);

// The start of every line of a command: prefix, archive, blank and, for
// Extract, the target and a blank.
std::string line_start(std::string_view prefix, std::string_view archive, std::string_view target);

// One member as the tools name it: its stored path, cut before its last
// component (the directory part, with its separator) and that component.
struct MemberName {
    std::string_view dir;
    std::string_view name;
    // False when the directory text had to be cut: the pair no longer names
    // the member, so it is handed to no tool.
    bool whole = true;
};

// The member split as MemberName wants it ("\" and "/" separators, a
// second byte of a double-byte character never one).
MemberName split_member_path(std::string_view path);

// Whether the member may stand on a command line: no "|", "<" or ">"
// outside a double-byte character, which the interpreter would take as a
// pipe or a redirection; no blank or control byte, which would split it
// into several words; no "*" or "?", which a tool takes as a pattern for
// other members; no "/" in front, the DOS switch character; and no ":" in
// the name, which also names its extracted copy. A leading "-" or "@"
// (a switch, a list file) is written behind ".\" (member_on_line).
bool safe_on_line(const MemberName& member);

// The member's text on a line: its path, behind ".\" when it begins with
// "-" or "@".
std::string member_on_line(const MemberName& member);

// Whether the member may be written into the member list file, which only
// the archiver reads: no control byte (a line break would make two names
// of one), no "*" or "?", and no blank at either end (the reader drops
// those).
bool safe_in_list(const MemberName& member);

// The member list file's text: one line per member, directory and name,
// each line ended with CR LF.
std::string member_list_text(std::span<const MemberName> members);

// One command line and, for Edit, what goes to the editor and back into the
// archive beside it.
struct Batch {
    std::string line;
    std::string editor_list;    // Edit: a blank, then each extracted copy's full path and a blank
    std::string relative_list;  // Edit of 'L' and 'Z': a blank, then each directory and name and a blank
    std::vector<std::size_t> members;  // indices into the members given
};

struct BatchPlan {
    std::vector<Batch> batches;
    // Members handed to no tool: unsafe on a line, directory cut, or too
    // long to fit on a line even alone. Each is passed over once.
    std::vector<std::size_t> passed_over;
    // Of those, the ones too long for any line: the user is told.
    std::vector<std::size_t> too_long;
};

// Splits members over lines that start with `start` (see line_start).
// View, Execute and Edit lines name the temporary directory before their
// first member, and View and Execute take one member a line. `reserve` is
// what will be appended to every line before it runs (">nul"): a line is
// closed before it would reach max_line_length with it.
BatchPlan plan_batches(Command command, char tool_family, std::string_view start, std::string_view temp_dir,
                       std::span<const MemberName> members, std::size_t reserve = 0);

}  // namespace core
