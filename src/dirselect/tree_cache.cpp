/*
 * Turns a directory tree into a text file and back. The cache name made for a drive is what the
 * existence test, the reader and the writer work on. Writing rebuilds the full path of each entry
 * from the tree, while reading keeps only the last component and the depth, because list order and
 * depth together give the position in the tree.
 */
#include "dirselect/tree_cache.hpp"

#include <cstdio>
#include <cstring>

#include "console/sjis_text.hpp"
#include "dirselect/dos_text_file.hpp"
#include "dirselect/text_cut.hpp"
#include "machine/dos/dos.hpp"
#include "machine/pc/machine.hpp"
#include "state/program_state.hpp"

namespace dirselect {

using state::program;

namespace {

// Where the name after the path's last "\" starts (a trail byte 5Ch is no separator).
const char* last_component(const char* path) {
    const char* start = path;
    for (const char* p = path; *p != '\0'; ++p) {
        // A lead byte right before the end counts as a single byte, so the loop cannot step over
        // the terminating NUL.
        if (console::is_lead_byte(static_cast<std::uint8_t>(*p)) && p[1] != '\0') {
            ++p;
            continue;
        }
        if (*p == '\\') start = p + 1;
    }
    return start;
}

}  // namespace

void tree_cache_name(char drive_letter, std::span<char> out) {
    if (program.settings.tree_cache_place == state::cache_in_home_dir)
        std::snprintf(out.data(), out.size(), "%sDOLVAN_%c.DIR", program.core.home_dir, drive_letter);
    else
        std::snprintf(out.data(), out.size(), "%c:\\DOLVAN.DIR", drive_letter);
}

bool tree_cache_exists(const char* cache_name) {
    machine::FindData found;
    return machine::pc().dos().find_first(cache_name, 0x3F, found) == machine::DosError::ok;
}

bool read_tree_cache(DirTree& tree, const char* cache_name, char drive_letter) {
    auto file = DosTextFile::open_for_reading(cache_name);
    if (!file) return false;
    int used = 0;
    char line[text_line_limit + 1];
    for (std::size_t n; (n = file->read_line(line)) != 0;) {
        if (used == tree_capacity) continue;
        if (line[n - 1] == '\n') line[--n] = '\0';
        const char* space = std::strchr(line, ' ');
        if (space == nullptr) continue;
        int depth = 0;
        // "02 C:\WORK\SRC" gives depth 2 and, below, the name SRC; a line without leading digits
        // gets depth 0.
        for (int k = 0; k < 2 && line[k] >= '0' && line[k] <= '9'; ++k) depth = depth * 10 + (line[k] - '0');
        const char* path = space + 1;
        // Entry 0 keeps its whole path, since the last component of "C:\" is empty.
        tree.set(used, used == 0 ? path : last_component(path), static_cast<std::int16_t>(depth));
        ++used;
    }
    if (used == 0) {
        // Nothing in the file: the tree is the root alone.
        const char root[] = {drive_letter, ':', '\\', '\0'};
        tree.set(0, root, 0);
        used = 1;
    }
    // The letter stored in the file gives way to the drive asked for.
    tree.name(0)[0] = drive_letter;
    tree.last = static_cast<std::int16_t>(used - 1);
    return true;
}

void write_tree_cache(const DirTree& tree, const char* cache_name) {
    bool whole = false;
    {
        // The inner block ends the file object's life before the unlink below.
        auto file = DosTextFile::create(cache_name);
        if (!file) return;
        whole = true;
        char path[96];
        char line[112];
        for (int i = 0; i <= tree.last && whole; ++i) {
            build_tree_path(tree, i, path);
            if (program.settings.names_in_lower_case()) console::sjis_lower(path);
            else console::sjis_upper(path);
            const int n = std::snprintf(line, sizeof line, "%02d %s\r\n", tree.depth(i), path);
            whole = file->write(std::string_view(line, static_cast<std::size_t>(n)));
        }
    }
    if (!whole) machine::pc().dos().unlink(cache_name);
}

}  // namespace dirselect
