/*
 * Walks a drive's directories by recursion and numbers them in the order they are found. All
 * levels share one path buffer, one depth and one running count, so each level must leave the path
 * and depth fit for its caller to go on. The Esc and full flags end every level in turn, and the
 * entries stored up to then remain.
 */
#include "dirselect/tree_scan.hpp"

#include <cstring>
#include <string>

#include "console/dos_environment.hpp"
#include "console/keyboard_input.hpp"
#include "console/screen.hpp"
#include "console/sjis_text.hpp"
#include "listview/dialogs.hpp"
#include "machine/dos/dos.hpp"
#include "machine/pc/machine.hpp"
#include "state/program_state.hpp"

namespace dirselect {

using state::program;

namespace {

// The working path: the pattern of the level being searched, or the
// directory just found; room for the longest path and "\*.*".
constexpr std::size_t working_path_size = 80;

// Where the last "\" that is not the second byte of a pair stands, or -1.
int last_separator(const char* path) {
    int last = -1;
    for (int i = 0; path[i] != '\0'; ++i) {
        if (console::is_lead_byte(static_cast<std::uint8_t>(path[i])) && path[i + 1] != '\0') {
            ++i;
            continue;
        }
        if (path[i] == '\\') last = i;
    }
    return last;
}

class Scanner {
public:
    Scanner(DirTree& tree, char drive_letter)
        : tree_(tree), attributes_(static_cast<std::uint8_t>(program.settings.scan_attributes)) {
        path_[0] = drive_letter;
        std::strcpy(path_ + 1, ":\\*.*");
    }

    void run() { scan_directory(); }
    bool interrupted() const { return interrupted_; }
    int count() const { return count_; }

private:
    // Expects path_ to end in a search pattern. The find data is local, so each level can resume
    // its own search after the deeper ones have used DOS.
    void scan_directory() {
        auto& dos = machine::pc().dos();
        machine::FindData found;
        if (dos.find_first(path_, attributes_, found) != machine::DosError::ok) return;
        do {
            if (!interrupted_) {
                std::uint8_t ch = 0, sc = 0;
                console::get_key(ch, sc);
                if (sc == console::scan::esc) interrupted_ = true;
            }
            if (interrupted_ || full_) return;
            if ((found.attrib & machine::dos_attr::directory) == 0) continue;
            // DOS stores a first name byte of E5h as 05h, because E5h marks a deleted entry; here
            // the real byte comes back.
            if (found.name[0] == '\x05') found.name[0] = '\xE5';
            console::replace_file_name(path_, found.name);
            // Following "." or ".." would search the same directories again.
            if (found.name[0] == '.') continue;
            if (std::strlen(path_) > tree_path_limit) continue;
            // Entry 0 is the root's, so the highest usable index is tree_capacity - 1.
            if (count_ == tree_capacity - 1) {
                full_ = true;
                return;
            }
            ++count_;
            const std::string shown = std::to_string(count_);
            console::put_text(25, 15, shown.c_str(), console::ATTR_NORMAL);
            tree_.set(count_, found.name, depth_);
            std::strcat(path_, "\\*.*");
            ++depth_;
            scan_directory();
            --depth_;
            // The deeper level leaves "C:\WORK\*.*" or "C:\WORK\SUB"; cutting at the last
            // separator gives "C:\WORK" either way, whose last name the next find replaces.
            if (const int cut = last_separator(path_); cut >= 0) path_[cut] = '\0';
        } while (!full_ && !interrupted_ && dos.find_next(found) == machine::DosError::ok);
    }

    DirTree& tree_;
    std::uint8_t attributes_;
    char path_[working_path_size] = {};
    int count_ = 0;
    std::int16_t depth_ = 1;
    bool interrupted_ = false;
    bool full_ = false;
};

}  // namespace

void scan_tree(DirTree& tree, char drive_letter) {
    Scanner scanner(tree, drive_letter);
    scanner.run();
    if (scanner.interrupted()) listview::show_error(listview::message_scan_interrupted);
    // With no directory found this is 0, which leaves the root alone.
    tree.last = static_cast<std::int16_t>(scanner.count());
}

}  // namespace dirselect
