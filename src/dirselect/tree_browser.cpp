/*
 * Shows the directory tree of a drive in one window and the files of the directory under the
 * cursor in another, and returns the path the user picks. choose_directory opens both windows and
 * hands over to TreeBrowser::run, which loads the current drive and then turns keys into actions
 * until Enter or Esc. The tree is a flat list in which an entry's depth and place say whose child
 * it is; it comes from a cache file or from a scan. Two jobs, the file list and the cache write,
 * can be put off to a later turn of the key loop.
 */
#include "dirselect/tree_browser.hpp"

#include <algorithm>
#include <array>
#include <cstdio>
#include <cstring>
#include <string>

#include "console/dos_environment.hpp"
#include "console/dos_output.hpp"
#include "console/keyboard_input.hpp"
#include "console/screen.hpp"
#include "console/sjis_text.hpp"
#include "console/text_field.hpp"
#include "dirselect/dir_tree.hpp"
#include "dirselect/dirselect_texts.hpp"
#include "dirselect/drive_dialog.hpp"
#include "dirselect/text_cut.hpp"
#include "dirselect/tree_cache.hpp"
#include "dirselect/tree_scan.hpp"
#include "machine/dos/dos.hpp"
#include "machine/pc/machine.hpp"
#include "state/program_state.hpp"

namespace dirselect {

using state::program;

namespace {

using console::ATTR_NORMAL;
using console::ATTR_REVERSE;

// The tree window's rows: 15 entries on rows 7-21 in columns 3-47.
constexpr int top_row = 7;
constexpr int bottom_row = 21;
constexpr int window_rows = bottom_row - top_row + 1;
constexpr int middle_row = 14;
constexpr int rows_column = 3;
constexpr int rows_width = 45;
constexpr int rows_right = rows_column + rows_width - 1;
constexpr int bar_column = 4;
constexpr int bar_width = 44;
constexpr int path_row = 5;
constexpr int path_column = 8;
constexpr int path_width = 64;
constexpr int prompt_row = 23;
constexpr int key_row = 24;
// The file window's two columns of 15 names on rows 8-22.
constexpr int files_first_row = 8;
constexpr int files_per_column = 15;
constexpr int files_left = 52;
constexpr int files_right = 66;
constexpr int file_cell_width = 12;
// Past this column a piece of a row is not drawn at all.
constexpr int last_drawn_column = 78;

constexpr std::size_t path_size = 96;

// Keys by scan code.
constexpr std::uint8_t scan_w = 0x11;
constexpr std::uint8_t scan_k = 0x25;
constexpr std::uint8_t scan_l = 0x26;
constexpr std::uint8_t scan_comma = 0x33;
constexpr std::uint8_t scan_period = 0x34;
constexpr std::uint8_t scan_slash = 0x35;
constexpr std::uint8_t scan_digit_1 = 0x02;
constexpr std::uint8_t scan_digit_9 = 0x0A;

char upper_ascii(char c) { return c >= 'a' && c <= 'z' ? static_cast<char>(c - 'a' + 'A') : c; }

bool same_ignoring_case(const char* a, const char* b) {
    for (; *a != '\0' && *b != '\0'; ++a, ++b)
        if (upper_ascii(*a) != upper_ascii(*b)) return false;
    return *a == *b;
}

// The text in the letter case of name_case, on the caller's copy.
void apply_case(char* text) {
    if (program.settings.names_in_lower_case()) console::sjis_lower(text);
    else console::sjis_upper(text);
}

// A name the new-directory field may make: no leading ".", no "\", ".." or
// ":", an 8.3 shape, and a full path DOS can still name.
bool acceptable_directory_name(const char* parent, const char* name) {
    const std::size_t length = std::strlen(name);
    if (length == 0 || name[0] == '.') return false;
    if (std::strstr(name, "..") != nullptr || std::strchr(name, ':') != nullptr) return false;
    for (std::size_t i = 0; i < length; ++i) {
        if (console::is_lead_byte(static_cast<std::uint8_t>(name[i])) && i + 1 < length) {
            ++i;  // a 5Ch second byte is part of its character
            continue;
        }
        if (name[i] == '\\') return false;
    }
    if (const char* dot = std::strrchr(name, '.')) {
        // The last dot splits the name. From the dot on there may be 4 characters, as in ".TXT",
        // and before it at most 8; without a dot the whole name has the limit of 8.
        if (std::strlen(dot) > 4 || static_cast<std::size_t>(dot - name) > 8) return false;
    } else if (length > 8) {
        return false;
    }
    return std::strlen(parent) + length <= tree_path_limit;
}

// Entries first_ to end_ - 1 are on the screen from row 7 down, and cursor_row_ equals top_row +
// cursor_ - first_ once a key has been dealt with. Code that changes one of these has to keep the
// others in step. The bar on the cursor row is a toggle: it has to be inverted once there, and
// once more before it leaves.
class TreeBrowser {
public:
    TreeBrowser(DirTree& tree, const char* prompt) : tree_(tree), prompt_(prompt) {}

    // The chosen entry's path into result, or an empty result for Esc.
    void run(std::span<char> result) {
        start_drive();
        for (;;) {
            std::uint8_t ch = 0, sc = 0;
            console::get_key(ch, sc);
            const std::uint8_t flags = console::get_shift_state();
            const bool shift = (flags & (console::shift::left_shift | console::shift::right_shift)) != 0;
            const bool ctrl = (flags & console::shift::ctrl) != 0;
            const bool alt = (flags & console::shift::alt) != 0;
            shift_ = shift;
            // Work put off earlier is done as soon as get_key returns and before the key takes
            // effect, so even Esc comes after a pending cache write. Both tests stand above the
            // one for an empty key, so a return without a key is enough to bring the file list up
            // to date after Shift is let go.
            if (write_pending_) {
                write_pending_ = false;
                write_cache();
            }
            if (files_stale_ && !shift) show_file_list(cursor_);
            if (ch == 0 && sc == 0) continue;

            // Digits are recognised by their character and given the scan code of the top row: '7'
            // becomes 08h. A keypad digit, which shares its scan code with a cursor key, thus
            // names a drive.
            if (ch >= '1' && ch <= '9' && !shift && !ctrl && !alt) sc = static_cast<std::uint8_t>(scan_digit_1 + (ch - '1'));
            // Stands before the commands, so Shift with W looks for a name and does not write the
            // cache. A shifted cursor key that yields no character falls through to the movements.
            if (shift && ch > 0x20) {
                jump_to_initial(static_cast<char>(ch));
            } else if (sc == console::scan::up || (ctrl && sc == console::scan::e)) {
                cursor_up();
            } else if (sc == console::scan::down || (ctrl && sc == console::scan::x)) {
                cursor_down();
            } else if (sc == console::scan::pgup || sc == console::scan::left || (ctrl && sc == console::scan::r)) {
                page_up();
            } else if (sc == console::scan::pgdn || sc == console::scan::right || (ctrl && sc == console::scan::c)) {
                page_down();
            } else if (sc == console::scan::home || sc == scan_comma || (ctrl && sc == scan_w)) {
                if (cursor_ != 0) place(0, std::min(window_rows, last() + 1), 0, top_row);
            } else if (sc == console::scan::end || sc == scan_period) {
                if (cursor_ != last()) {
                    // With last() = 40 the window starts at 26 and the cursor goes to row 7 + 14 =
                    // 21. A tree of fewer than 15 entries starts at 0 and ends higher up.
                    const int first = std::max(last() - (window_rows - 1), 0);
                    place(first, last() + 1, last(), top_row + last() - first);
                }
            } else if (sc == scan_w && !ctrl) {
                write_cache();
            } else if (sc == console::scan::r && !ctrl) {
                blank_window();
                show_scan_messages();
                scan_tree(tree_, drive_);
                locate();
                show();
            } else if (sc == scan_l) {
                change_drive(choose_drive(0, 0));
            } else if (sc >= scan_digit_1 && sc <= scan_digit_9) {
                change_drive(choose_drive(1, sc));
            } else if (sc == scan_k && !ctrl && last() < tree_capacity - 1) {
                make_directory();
            } else if (sc == scan_slash) {
                locate();
                show();
            } else if (sc == console::scan::enter || (ctrl && sc == console::scan::m)) {
                build_tree_path(tree_, cursor_, result);
                return;
            } else if (sc == console::scan::esc) {
                result[0] = '\0';
                return;
            }
        }
    }

private:
    int last() const { return tree_.last; }

    // --- the start for a drive --------------------------------------------

    void start_drive() {
        draw_tree_keys();
        drive_ = static_cast<char>('A' + machine::pc().dos().current_drive());
        const char root[] = {drive_, ':', '\\', '\0'};
        tree_.set(0, root, 0);
        tree_cache_name(drive_, cache_name_);
        // The monitor is asked before the tree is read. A reported change rules the cache out just
        // as a missing file does, and both lead to a scan.
        const bool changed = console::monitor_drive_changed(drive_ - 'A') != 0;
        const bool cached = tree_cache_exists(cache_name_);
        bool read = false;
        if (cached && !changed) {
            console::put_text(10, 13, texts::reading_cache, ATTR_NORMAL);
            console::put_text(5, prompt_row, texts::please_wait, ATTR_NORMAL);
            read = read_tree_cache(tree_, cache_name_, drive_);
        }
        if (!read) {
            // A cache that does not open is no better than none.
            console::clear_cells(rows_column, 13, rows_width);
            show_scan_messages();
            scan_tree(tree_, drive_);
        }
        // An existing cache that is out of date gets replaced, but only once the tree is on the
        // screen, at a later turn of the key loop. Where there was no cache file, none is created
        // here.
        write_pending_ = changed && cached;
        locate();
        show();
    }

    void show_scan_messages() {
        console::put_text(17, 13, texts::scanning, ATTR_NORMAL);
        console::put_text(5, prompt_row, texts::please_wait, ATTR_NORMAL);
    }

    void blank_window() {
        for (int row = path_row; row <= prompt_row; ++row) console::clear_cells(rows_column, row, rows_width);
    }

    void change_drive(int result) {
        // drive_changed also comes back when the same drive was picked, and its tree is then
        // loaded again. start_drive takes the new letter from DOS, where choose_drive has set it.
        if (result != drive_changed) return;
        blank_window();
        start_drive();
    }

    // The cursor on the entry of the drive's current directory, else the root.
    void locate() {
        // The root stands in when the directory cannot be read or is not in the list. Only the
        // cursor index is set here; the visible range and the cursor row do not fit it until show
        // has run.
        cursor_ = 0;
        std::string directory;
        if (machine::pc().dos().current_directory(drive_ - 'A' + 1, directory) != machine::DosError::ok) return;
        char current[path_size] = {drive_, ':', '\\'};
        std::snprintf(current + 3, sizeof current - 3, "%.66s", directory.c_str());
        console::repair_e5(current);
        char path[path_size];
        for (int i = 0; i <= last(); ++i) {
            build_tree_path(tree_, i, path);
            if (same_ignoring_case(path, current)) {
                cursor_ = i;
                return;
            }
        }
    }

    // The window around the cursor entry, which stands on row 14 when it can.
    void show() {
        // Seven entries stand above the cursor and seven below. Near the start the window begins
        // at 0, so cursor 3 goes to row 10. Near the end, with last() = 20 and cursor 18, end
        // would be 26 and is cut to 21, first becomes 6 and the row is 7 + 18 - 6 = 19.
        int first = cursor_ - 7;
        int end = cursor_ + 8;
        int row = middle_row;
        if (first < 0) {
            first = 0;
            end = std::min(window_rows, last() + 1);
            row = top_row + cursor_;
        } else if (end > last() + 1) {
            end = last() + 1;
            first = std::max(last() - (window_rows - 1), 0);
            row = top_row + cursor_ - first;
        }
        first_ = first;
        end_ = end;
        cursor_row_ = row;
        draw_tree_rows(first_, end_, true, top_row);
        console::clear_cells(rows_column, prompt_row, rows_width);
        console::put_text(5, prompt_row, prompt_, ATTR_NORMAL);
        show_tree_path(cursor_row_, cursor_);
        refresh_file_list();
    }

    // --- drawing -------------------------------------------------------------

    void draw_tree_keys() {
        for (const int column : {2, 13, 25, 36, 47, 58}) console::put_text(column, key_row, " ", ATTR_REVERSE);
        console::put_text(67, key_row, "       ", ATTR_REVERSE);
        console::put_text(3, key_row, " Esc", ATTR_NORMAL);
        console::put_text(7, key_row, texts::key_stop, ATTR_NORMAL);
        console::put_text(14, key_row, " Home", ATTR_NORMAL);
        console::put_text(19, key_row, texts::key_first, ATTR_NORMAL);
        console::put_text(26, key_row, " End", ATTR_NORMAL);
        console::put_text(30, key_row, texts::key_last, ATTR_NORMAL);
        console::put_text(37, key_row, " W", ATTR_NORMAL);
        console::put_text(39, key_row, texts::key_write, ATTR_NORMAL);
        console::put_text(48, key_row, " R", ATTR_NORMAL);
        console::put_text(50, key_row, texts::key_rescan, ATTR_NORMAL);
        console::put_text(59, key_row, " L", ATTR_NORMAL);
        console::put_text(61, key_row, texts::key_drive, ATTR_NORMAL);
        console::put_box_glyph(2, key_row, 72, 0x0F);
    }

    // Whether entry i's level-j ancestor line goes on below it, for j = 1 ... k
    // (k = the entry's depth): a later entry of depth j comes before any later
    // entry of smaller depth. One walk down the list settles every level.
    void later_siblings(int i, int k, std::span<bool> goes_on) const {
        std::fill(goes_on.begin(), goes_on.end(), false);
        // For an entry of depth 3 followed by entries of depth 3 and 1, the first settles level 3
        // as true and the second level 1 as true. Level 2 stays false, because the entry of depth
        // 1 closes that directory.
        int settled_from = k + 1;  // levels from here up are settled
        for (int t = i + 1; t <= last() && settled_from > 1; ++t) {
            const int d = tree_.depth(t);
            if (d >= settled_from) continue;
            if (d >= 1) goes_on[static_cast<std::size_t>(d)] = true;
            settled_from = std::max(d, 1);
        }
    }

    void put_piece(int column, int row, const char* text) {
        if (column <= last_drawn_column) console::put_text(column, row, text, ATTR_NORMAL);
    }

    // The connectors of entry i: its own at column 2k + 2 and a vertical line
    // for each ancestor level whose directory still has later children.
    void draw_connectors(int i, int row) {
        const int k = tree_.depth(i);
        if (k < 1) return;
        std::array<bool, 128> goes_on{};
        // Levels above 127 have no place in the array. A deeper entry gets its vertical lines for
        // the lower levels only and the closing connector; the test k == levels below keeps
        // goes_on[k] in range.
        const int levels = std::min<int>(k, static_cast<int>(goes_on.size()) - 1);
        later_siblings(i, levels, goes_on);
        for (int j = 1; j < levels; ++j)
            if (goes_on[static_cast<std::size_t>(j)]) put_piece(2 * j + 2, row, texts::vertical);
        put_piece(2 * k + 2, row, k == levels && goes_on[static_cast<std::size_t>(k)] ? texts::branch : texts::last_branch);
    }

    void draw_entry(int i, int row) {
        char name[tree_name_size];
        std::memcpy(name, tree_.name(i), tree_name_size);
        name[tree_name_size - 1] = '\0';
        apply_case(name);
        const int k = tree_.depth(i);
        if (k < 1) {
            put_piece(4, row, name);
            return;
        }
        draw_connectors(i, row);
        if (2 * k + 4 <= last_drawn_column) console::draw_folder_icon(2 * k + 4, row);
        put_piece(2 * k + 7, row, name);
    }

    void draw_tree_rows(int first, int end, bool clear, int row) {
        if (clear)
            for (int r = top_row; r <= bottom_row; ++r) console::clear_cells(rows_column, r, rows_width);
        for (int i = first; i < end; ++i) draw_entry(i, row + (i - first));
    }

    void invert_bar(int row) { console::put_box_glyph(bar_column, row, bar_width, 0x63); }

    // Also draws the bar, so it has to be called once per move, after the old bar was taken off or
    // the rows were redrawn. A second call on the same row would remove the bar again.
    void show_tree_path(int row, int index) {
        invert_bar(row);
        console::clear_cells(path_column, path_row, path_width);
        console::put_text(3, path_row, "Path=", ATTR_NORMAL);
        char path[path_size];
        build_tree_path(tree_, index, path);
        cut_text(path, path_width);
        apply_case(path);
        if (path[0] != '\0') console::put_text(path_column, path_row, path, ATTR_NORMAL);
    }

    void show_file_list(int index) {
        files_stale_ = false;
        char pattern[path_size + 4];
        build_tree_path(tree_, index, std::span<char>(pattern, path_size));
        // The root's path already ends in a backslash. The four extra bytes of pattern hold the
        // longer suffix, "\*.*".
        std::strcat(pattern, tree_.depth(index) == 0 ? "*.*" : "\\*.*");
        // The mask lets the read-only, hidden, system and archive bits through and drops those for
        // volume labels and directories, so subdirectories stay out of the file list.
        const auto attributes = static_cast<std::uint8_t>(program.settings.scan_attributes & 0x27);
        const char case_flag = program.settings.names_in_lower_case() ? state::names_lower : state::names_upper;
        auto& dos = machine::pc().dos();
        machine::FindData found;
        int shown = 0;
        if (dos.find_first(pattern, attributes, found) == machine::DosError::ok) {
            do {
                // E5h as the first byte marks a deleted entry in a DOS directory, so a name that
                // really begins with it is stored with 05h.
                if (found.name[0] == '\x05') found.name[0] = '\xE5';
                char padded[13];
                std::snprintf(padded, sizeof padded, "%-12s", found.name);
                std::array<char, 14> display{};
                console::format_entry_name(display, padded, case_flag);
                // Names run down the left column and then the right one: the 18th file has shown =
                // 17 and goes to the right column, row 8 + 2 = 10.
                const int column = shown < files_per_column ? files_left : files_right;
                const int row = files_first_row + shown % files_per_column;
                console::clear_cells(column, row, file_cell_width);
                console::put_text(column, row, display.data(), ATTR_NORMAL);
                ++shown;
            } while (shown < 2 * files_per_column && dos.find_next(found) == machine::DosError::ok);
        }
        for (int n = shown; n < 2 * files_per_column; ++n)
            console::clear_cells(n < files_per_column ? files_left : files_right, files_first_row + n % files_per_column,
                                 file_cell_width);
    }

    // After a cursor movement: at once, or once no Shift key is held.
    void refresh_file_list() {
        // shift_ is the state that run read for the key being handled. While Shift is held, moving
        // through the tree does not search the disk at each step; run catches up later.
        if (shift_) files_stale_ = true;
        else show_file_list(cursor_);
    }

    void redraw() {
        // The rows come first, because clearing them wipes the old bar and show_tree_path then
        // inverts the new one.
        draw_tree_rows(first_, end_, true, top_row);
        show_tree_path(cursor_row_, cursor_);
        refresh_file_list();
    }

    void place(int first, int end, int cursor, int row) {
        first_ = first;
        end_ = end;
        cursor_ = cursor;
        cursor_row_ = row;
        redraw();
    }

    void move_bar(int cursor, int row) {
        invert_bar(cursor_row_);
        cursor_ = cursor;
        cursor_row_ = row;
        show_tree_path(cursor_row_, cursor_);
    }

    // --- keys ----------------------------------------------------------------

    void jump_to_initial(char initial) {
        const int count = last() + 1;
        // Starts behind the cursor and wraps round, leaving out the cursor entry itself: with 5
        // entries and the cursor on 3 the order is 4, 0, 1, 2. Repeating the key thus steps
        // through the names with the same initial, and without a match nothing changes.
        for (int k = 1; k < count; ++k) {
            const int i = (cursor_ + k) % count;
            if (upper_ascii(tree_.name(i)[0]) == upper_ascii(initial)) {
                cursor_ = i;
                show();
                return;
            }
        }
    }

    void cursor_up() {
        if (cursor_ == 0) return;
        if (cursor_row_ > top_row) {
            move_bar(cursor_ - 1, cursor_row_ - 1);
        } else {
            // The bar comes off first, or the scroll would carry the inverted row down with the
            // text. Rows 7-20 move to 8-21, and row 7 is free for the entry above.
            invert_bar(top_row);
            console::scroll_down_one(rows_column, top_row, rows_right, bottom_row - 1);
            console::clear_cells(rows_column, top_row, rows_width);
            --cursor_;
            first_ = cursor_;
            end_ = std::min(first_ + window_rows, last() + 1);
            draw_tree_rows(first_, end_, false, top_row);
            show_tree_path(top_row, cursor_);
        }
        refresh_file_list();
    }

    void cursor_down() {
        if (cursor_ == last()) return;
        if (cursor_row_ < bottom_row) {
            move_bar(cursor_ + 1, cursor_row_ + 1);
        } else {
            invert_bar(bottom_row);
            console::scroll_up_one(rows_column, top_row + 1, rows_right, bottom_row);
            console::clear_cells(rows_column, bottom_row, rows_width);
            ++cursor_;
            first_ = cursor_ - (window_rows - 1);
            end_ = cursor_ + 1;
            // One row is enough: connectors depend on the whole list and not on the window, so the
            // rows that were scrolled remain right.
            draw_tree_rows(cursor_, cursor_ + 1, false, bottom_row);
            show_tree_path(bottom_row, cursor_);
        }
        refresh_file_list();
    }

    void page_up() {
        if (first_ == 0) return;
        // Goes back by one window: when entries 20-34 are shown, end_ is 35, so first is 5 and end
        // is 20. When fewer than 15 entries lie above, the window at the start of the list is
        // shown.
        int first = end_ - 2 * window_rows;
        int end = end_ - window_rows;
        if (first < 0) {
            first = 0;
            end = std::min(window_rows, last() + 1);
        }
        place(first, end, first, top_row);
    }

    void page_down() {
        if (end_ > last()) return;
        // The next window starts where this one ends, unless too few entries remain. With last() =
        // 20 and end_ = 15, end would be 30, so the window becomes 6-20, overlaps the old one, and
        // the cursor goes to 6.
        int first = end_;
        int end = first + window_rows;
        if (end > last()) {
            end = last() + 1;
            first = std::max(last() - (window_rows - 1), 0);
        }
        place(first, end, first, top_row);
    }

    void write_cache() {
        tree_cache_name(drive_, cache_name_);
        const char root[] = {drive_, ':', '\\', '\0'};
        tree_.set_name(0, root);
        write_tree_cache(tree_, cache_name_);
        draw_tree_keys();
    }

    // A new subdirectory of the entry under the cursor, named in a field on
    // a row opened below it.
    void make_directory() {
        const int saved_first = first_, saved_end = end_;
        invert_bar(cursor_row_);
        int row;
        bool scrolled_up = false;
        // A row is opened by moving the rows below the cursor down. On the bottom row there are
        // none, so the others move up instead, and first_ has to follow once the directory exists.
        if (cursor_row_ < bottom_row) {
            console::scroll_down_one(rows_column, cursor_row_ + 1, rows_right, bottom_row - 1);
            row = cursor_row_ + 1;
        } else {
            console::scroll_up_one(rows_column, top_row + 1, rows_right, bottom_row);
            row = bottom_row;
            scrolled_up = true;
        }
        const int at = cursor_ + 1;
        tree_.open_slot(at, last());
        // The parent's name is a placeholder. What counts for now is the depth, one more than the
        // parent's, which draw_connectors needs. last grows before the drawing too, because
        // later_siblings walks the list up to it.
        tree_.set(at, tree_.name(cursor_), static_cast<std::int16_t>(tree_.depth(cursor_) + 1));
        ++tree_.last;
        const int d = tree_.depth(at);
        console::clear_cells(bar_column, row, rows_width);
        draw_connectors(at, row);
        if (2 * d + 4 <= last_drawn_column) console::draw_folder_icon(2 * d + 4, row);

        // A path read from a cache file can be longer than DOS allows and
        // comes back cut; the separator after it still needs its byte.
        char parent[path_size + 1];
        build_tree_path(tree_, cursor_, std::span<char>(parent, path_size));
        if (tree_.depth(cursor_) != 0) std::strcat(parent, "\\");
        put_piece(2 * d + 7, row, "[");
        put_piece(2 * d + 20, row, "]");
        char name[tree_name_size] = {};
        const char style = program.settings.field_style == state::field_framed_insert ? state::field_unframed_insert
                                                                                     : state::field_unframed_overwrite;
        char full[path_size + tree_name_size];
        for (;;) {
            // A name that is refused, or that DOS cannot create, leads back to this field without
            // a message, and name is not reset in between.
            if (console::edit_line(2 * d + 8, row, tree_name_size - 1, console::field_cursor_after_text, name, style) ==
                console::field_esc) {
                // Esc takes the slot out again: the later entries close up first, then last drops.
                // cursor_ and cursor_row_ have not been touched so far, so restoring the range and
                // redrawing is enough.
                tree_.close_slot(at, last() - 1);
                --tree_.last;
                first_ = saved_first;
                end_ = saved_end;
                console::clear_cells(bar_column, row, rows_width);
                draw_tree_rows(first_, end_, true, top_row);
                invert_bar(cursor_row_);
                return;
            }
            if (!acceptable_directory_name(parent, name)) continue;
            std::snprintf(full, sizeof full, "%s%s", parent, name);
            if (machine::pc().dos().mkdir(full) == machine::DosError::ok) break;
        }

        console::sjis_upper(name);
        tree_.set_name(at, name);
        char shown[tree_name_size];
        std::memcpy(shown, name, sizeof shown);
        apply_case(shown);
        // The 14 cells reach from "[" at 2d + 7 to "]" at 2d + 20.
        if (2 * d + 7 <= last_drawn_column) console::clear_cells(2 * d + 7, row, 14);
        put_piece(2 * d + 7, row, shown);
        // After the upward scroll the window starts one entry later: 0-14 with the cursor on 14
        // becomes 1-15 with the cursor on 15, still on row 21.
        if (scrolled_up) ++first_;
        end_ = std::min(first_ + window_rows, last() + 1);
        cursor_ = at;
        cursor_row_ = row;
        show_tree_path(cursor_row_, cursor_);
        refresh_file_list();
        // The cache follows the new directory at once; the monitor's note of
        // this very change is taken, and asks for one more write.
        if (tree_cache_exists(cache_name_)) {
            write_cache();
            if (console::monitor_drive_changed(drive_ - 'A') != 0) write_pending_ = true;
        } else {
            console::monitor_drive_changed(drive_ - 'A');
        }
    }

    DirTree& tree_;
    const char* prompt_;
    char drive_ = 'C';
    char cache_name_[cache_name_size] = {};
    int cursor_ = 0;
    int first_ = 0;
    int end_ = 0;
    int cursor_row_ = top_row;
    bool shift_ = false;
    bool write_pending_ = false;
    bool files_stale_ = false;
};

// Outlives the call, because choose_directory returns a pointer to it; the next call overwrites
// it.
char chosen[path_size];

}  // namespace

const char* choose_directory(const char* title, const char* prompt) {
    auto tree = DirTree::allocate();
    if (!tree) {
        console::clear_screen();
        console::dos_print(console::out_of_memory_message);
        console::show_cursor();
        machine::pc().exit(0);
    }
    console::ScreenSave tree_window = console::open_window(2, 4, 73, 24);
    console::put_text(26, 4, title, ATTR_REVERSE);
    console::ScreenSave file_window = console::open_window(51, 7, 78, 22);
    console::put_text(56, 7, texts::file_window_title, ATTR_REVERSE);

    TreeBrowser browser(*tree, prompt);
    browser.run(chosen);
    cut_text(chosen, path_width);
    console::sjis_upper(chosen);

    // The file window lies partly over the tree window, so they are put back in the reverse order
    // of opening. The other way round, a piece of the tree window would come back onto the screen.
    console::restore_region(50, 6, 79, 23, std::move(file_window));
    console::restore_region(1, 3, 74, 25, std::move(tree_window));
    return chosen;
}

}  // namespace dirselect
