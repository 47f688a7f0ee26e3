/*
 * Builds the text of archiver command lines. The command and the archive family pick a prefix,
 * line_start adds the archive and target, and plan_batches hangs members on that start until a
 * line is full. Members come split into directory and name: safe_on_line settles which may stand
 * on a line, safe_in_list which may go into the list file. Tests on member bytes step over
 * double-byte characters, whose second byte can equal "\" or "|". The functions share no state,
 * and MemberName only views its text, so the caller has to keep that text alive.
 */
#include "core/command_line_builder.hpp"

#include "console/sjis_text.hpp"

namespace core {

namespace {

// Decides whether Edit fills relative_list; for the other families that list stays a single blank.
bool family_keeps_directories(char family) { return family == state::kind_lzh || family == state::kind_zip; }

// The member's bytes outside double-byte characters, for the checks below.
template <typename Test>
bool any_single_byte(std::string_view text, Test test) {
    // A lead byte at the very end has no partner, so it is tested by itself and the skip never
    // runs past the text.
    for (std::size_t i = 0; i < text.size(); ++i) {
        const auto b = static_cast<std::uint8_t>(text[i]);
        if (console::is_lead_byte(b) && i + 1 < text.size()) {
            ++i;
            continue;
        }
        if (test(b)) return true;
    }
    return false;
}

bool holds(const MemberName& member, auto test) {
    return any_single_byte(member.dir, test) || any_single_byte(member.name, test);
}

bool is_pattern(std::uint8_t b) { return b == '*' || b == '?'; }

}  // namespace

std::string unpacker_for_extraction(const ToolSet& tools) {
    if (tools.tool_family != state::kind_lzh) return tools.unpacker;
    if (tools.has_lhe == 1) return "LHE ";
    if (tools.has_lfd == 1) return "LFD ";
    return tools.unpacker;
}

// Extract, Execute, View, Edit and the nested open start with the unpacker looked up above; the
// other commands name their tool outright. The default branches differ: under Delete and the move
// back they mean ZIP, under Extract and Edit the ARC families. For example, an LZH archive with
// LHE found and only some members tagged extracts with "LHE e -m0x1p ".
std::string command_prefix(Command command, const ToolSet& tools, bool every_member_tagged) {
    const char family = tools.tool_family;
    const std::string unpacker = unpacker_for_extraction(tools);
    switch (command) {
    case Command::extract:
        switch (family) {
        case state::kind_lzh: return unpacker + (every_member_tagged ? "e -m0x1 " : "e -m0x1p ");
        case state::kind_zip: return unpacker + "-d ";
        default: return unpacker + " ";  // 'A', 'P': two blanks before the archive
        }
    case Command::delete_members:
        switch (family) {
        case state::kind_lzh: return every_member_tagged ? "LHA d -n0 " : "LHA d -n0p ";
        case state::kind_arc: return "PKARC -d ";
        case state::kind_arc_pak: return "PKPAK -d ";
        default: return "PKZIP -d ";
        }
    case Command::self_extract:
        // Other families get an empty text, which names no tool; the F9 row of the key chain turns
        // them away beforehand.
        return family == state::kind_lzh ? "LHA s -n2m1r2x1 " : "";
    case Command::execute:
    case Command::view:
        return unpacker + (family == state::kind_lzh ? "e -x0n2m1p " : "-n ");
    case Command::edit:
    case Command::open_nested:
        switch (family) {
        case state::kind_lzh: return unpacker + "e -x1n2m1p ";
        case state::kind_zip: return unpacker + "-nd ";
        default: return unpacker + "-n ";
        }
    case Command::edit_move_back:
        switch (family) {
        case state::kind_lzh: return "LHA m -n2x1r2 ";
        case state::kind_arc: return "PKARC -mu ";
        case state::kind_arc_pak: return "PKPAK -mu ";
        default: return "PKZIP -muPr ";
        }
    }
    return {};
}

std::string move_in_command(std::string_view parent_path, bool pkpak_found) {
    // The search is case-sensitive: a lower-case path would fall through to the LHA line.
    if (parent_path.find(".ARC") != std::string_view::npos) return pkpak_found ? "PKPAK mu " : "PKARC mu ";
    if (parent_path.find(".ZIP") != std::string_view::npos) return "PKZIP -muPr ";
    return "LHA m -n2x1r2 ";
}

std::string extraction_target(std::string_view target) {
    std::string out(target);
    if (out.empty()) return out;
    // In DOS "C:" means the current directory of that drive; with "\" added it would become the
    // root.
    if (out.size() == 2 && out[1] == ':') return out;
    // A 5Ch that is the second byte of a double-byte character ends nothing.
    bool ends_with_separator = false;
    for (std::size_t i = 0; i < out.size(); ++i) {
        const auto b = static_cast<std::uint8_t>(out[i]);
        if (console::is_lead_byte(b) && i + 1 < out.size()) {
            ++i;
            ends_with_separator = false;
            continue;
        }
        ends_with_separator = b == '\\';
    }
    if (!ends_with_separator) out += '\\';
    return out;
}

std::string line_start(std::string_view prefix, std::string_view archive, std::string_view target) {
    std::string line(prefix);
    line += archive;
    line += ' ';
    if (!target.empty()) {
        line += target;
        line += ' ';
    }
    return line;
}

// The cut lands just behind the last separator: "A\B\C.TXT" gives "A\B\" and "C.TXT". Without a
// separator the directory is empty, and a path ending in one leaves the name empty.
MemberName split_member_path(std::string_view path) {
    std::size_t cut = 0;
    for (std::size_t i = 0; i < path.size(); ++i) {
        if (console::is_lead_byte(static_cast<std::uint8_t>(path[i])) && i + 1 < path.size()) {
            ++i;
            continue;
        }
        if (path[i] == '\\' || path[i] == '/') cut = i + 1;
    }
    return {path.substr(0, cut), path.substr(cut)};
}

namespace {

std::string_view first_text(const MemberName& member) { return member.dir.empty() ? member.name : member.dir; }

bool needs_dot_in_front(const MemberName& member) {
    const std::string_view first = first_text(member);
    return !first.empty() && (first[0] == '-' || first[0] == '@');
}

}  // namespace

bool safe_on_line(const MemberName& member) {
    if (!member.whole) return false;
    if (holds(member, [](std::uint8_t b) { return b == '|' || b == '<' || b == '>' || b <= ' ' || is_pattern(b); }))
        return false;
    // The name is the last component; the program also names its copy by it.
    if (any_single_byte(member.name, [](std::uint8_t b) { return b == '\\' || b == '/' || b == ':'; })) return false;
    // The name has no "/" by now, so this can only refuse a directory that begins with one.
    const std::string_view first = first_text(member);
    return first.empty() || first[0] != '/';
}

std::string member_on_line(const MemberName& member) {
    std::string text = needs_dot_in_front(member) ? ".\\" : "";
    text += member.dir;
    text += member.name;
    return text;
}

// Blanks inside a name pass here, unlike on a command line, since each member has a line of its
// own; only the outer ends are checked for them.
bool safe_in_list(const MemberName& member) {
    if (!member.whole) return false;
    const std::string_view first = first_text(member);
    if ((!first.empty() && first.front() == ' ') || (!member.name.empty() && member.name.back() == ' ')) return false;
    return !holds(member, [](std::uint8_t b) { return b < ' ' || is_pattern(b); });
}

std::string member_list_text(std::span<const MemberName> members) {
    std::string text;
    for (const MemberName& m : members) {
        text += m.dir;
        text += m.name;
        text += "\r\n";
    }
    return text;
}

// Walks the members once, keeping in count the length the line is charged with. A member that no
// longer fits closes the line and is tried again on a fresh one; a member that fails on a fresh
// line is passed over, so the loop always moves on. The indices in the plan refer to the members
// given, in their order.
BatchPlan plan_batches(Command command, char tool_family, std::string_view start, std::string_view temp_dir,
                       std::span<const MemberName> members, std::size_t reserve) {
    const bool names_temp_dir = command == Command::view || command == Command::execute || command == Command::edit;
    const bool one_a_line = command == Command::view || command == Command::execute;
    const bool editing = command == Command::edit;

    BatchPlan plan;
    Batch batch;
    std::size_t count = 0;
    auto fresh_line = [&] {
        batch = Batch{};
        batch.line = start;
        batch.editor_list = " ";
        batch.relative_list = " ";
        count = start.size();
    };
    // With a start of 20 bytes and a reserve of 4, a first member of 97 bytes and its blank make
    // 118, and 122 with the reserve, which fits; one of 98 bytes reaches 123 and does not.
    auto would_reach_limit = [&](std::size_t n) { return n + reserve >= max_line_length; };
    fresh_line();

    std::size_t i = 0;
    while (i < members.size()) {
        const MemberName& m = members[i];
        if (!safe_on_line(m)) {
            plan.passed_over.push_back(i++);
            continue;
        }
        const std::string text = member_on_line(m);
        const std::size_t member_length = text.size() + 1;
        const bool first_on_line = batch.members.empty();
        count += member_length;
        if (would_reach_limit(count)) {
            if (!first_on_line) {
                plan.batches.push_back(std::move(batch));
                fresh_line();
                continue;  // the same member again, on the new line
            }
            // Not even alone does it fit: never a line without a member,
            // never the same member again and again.
            plan.too_long.push_back(i);
            plan.passed_over.push_back(i++);
            // count already includes the refused member, so it has to be reset or the next member
            // would be charged for it.
            fresh_line();
            continue;
        }
        if (names_temp_dir && first_on_line) {
            // The check above has not counted the temporary directory, which joins the line only
            // with its first member, so the length is tested again with it.
            if (would_reach_limit(batch.line.size() + temp_dir.size() + 1 + member_length)) {
                plan.too_long.push_back(i);
                plan.passed_over.push_back(i++);
                fresh_line();
                continue;
            }
            batch.line += temp_dir;
            batch.line += ' ';
            // One more than the directory and its blank take, so count never falls below the
            // line's real length.
            count += temp_dir.size() + 2;
        }
        batch.line += text;
        batch.line += ' ';
        if (editing) {
            batch.editor_list += temp_dir;
            batch.editor_list += m.dir;
            batch.editor_list += m.name;
            batch.editor_list += ' ';
            if (family_keeps_directories(tool_family)) {
                batch.relative_list += m.dir;
                batch.relative_list += m.name;
                batch.relative_list += ' ';
            }
            // The editor's list repeats the temporary directory for each member, while the
            // archiver's line holds it once. Charging it every time makes an Edit line close
            // earlier, as the editor's list grows.
            count += temp_dir.size();
        }
        // A full count makes the next member close this line, whatever its length.
        if (one_a_line) count = max_line_length;
        batch.members.push_back(i++);
    }
    // The last line is still open when the members run out; it is empty if all of them were passed
    // over.
    if (!batch.members.empty()) plan.batches.push_back(std::move(batch));
    return plan;
}

}  // namespace core
