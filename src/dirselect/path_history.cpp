/*
 * Keeps a list of paths in the program state and in a text file, offers it in a paged window, and
 * turns typed paths into full ones. load_history sets the flag without which add_history_path does
 * nothing. add_history_path sends its input through resolve_path, drops an older equal entry,
 * stores the result last and writes the whole file anew. choose_history_path shows the list
 * through HistoryDialog, which works on the slots themselves and so changes their letter case.
 */
#include "dirselect/path_history.hpp"

#include <algorithm>
#include <cstring>
#include <string>

#include "console/dos_environment.hpp"
#include "console/keyboard_input.hpp"
#include "console/screen.hpp"
#include "console/sjis_text.hpp"
#include "dirselect/dirselect_texts.hpp"
#include "dirselect/dos_text_file.hpp"
#include "dirselect/text_cut.hpp"
#include "machine/dos/dos.hpp"
#include "machine/pc/machine.hpp"
#include "state/program_state.hpp"

namespace dirselect {

using state::program;

namespace {

PathHistory& history = program.history;

bool is_separator(char c) { return c == '\\' || c == '/'; }

std::uint8_t byte(char c) { return static_cast<std::uint8_t>(c); }

// Where the last real "\" of out stands (a 5Ch trail byte does not count).
std::size_t last_separator(const std::string& out) {
    std::size_t last = std::string::npos;
    for (std::size_t i = 0; i < out.size(); ++i) {
        if (console::is_lead_byte(byte(out[i])) && i + 1 < out.size()) {
            ++i;
            continue;
        }
        if (out[i] == '\\') last = i;
    }
    return last;
}

std::string history_file_name() { return std::string(program.core.home_dir) + "DOLVAN.PHS"; }

// The slots are upper-cased in memory even when the file could not be created, which also undoes
// the lower case the dialog may have left in them. For this reason the missing file is tested
// inside the loop and not before it.
void rewrite_history_file() {
    auto file = DosTextFile::create(history_file_name());
    for (int i = 0; i < history.count; ++i) {
        console::sjis_upper(history.slots[i]);
        if (!file) continue;
        file->write(history.slots[i]);
        file->write("\r\n");
    }
}

// Compares with ASCII letters folded, so a slot the dialog turned to lower case still matches a
// resolved path. The last test holds only when both strings end together, so "C:\A" and "C:\AB"
// differ.
bool same_path(const char* a, const char* b) {
    for (; *a && *b; ++a, ++b) {
        char ca = *a, cb = *b;
        if (ca >= 'a' && ca <= 'z') ca = static_cast<char>(ca - 32);
        if (cb >= 'a' && cb <= 'z') cb = static_cast<char>(cb - 32);
        if (ca != cb) return false;
    }
    return *a == *b;
}

}  // namespace

void load_history(const char* file_path) {
    history = PathHistory{};
    history.enabled = true;
    auto file = DosTextFile::open_for_reading(file_path);
    if (!file) return;
    char line[text_line_limit + 1];
    while (history.count < history_slots) {
        std::size_t n = file->read_line(line);
        if (n == 0) break;
        // The line end goes; a last line without one keeps all it has.
        if (line[n - 1] == '\n') line[--n] = '\0';
        if (n > history_slot_size - 1) n = history_slot_size - 1;
        std::memcpy(history.slots[history.count], line, n);
        history.slots[history.count][n] = '\0';
        ++history.count;
    }
    // next is the slot for the next new path: right behind the last one, or the last slot itself
    // once the list is full. With 45 slots, 10 lines give next 10 and 45 lines give next 44.
    history.next = history.count == history_slots ? history_slots - 1 : history.count;
}

void add_history_path(const char* path) {
    if (!history.enabled) return;
    char resolved[80] = {};
    resolve_path(path, resolved);
    if (resolved[0] == '\0') return;
    std::size_t len = std::strlen(resolved);
    if (len > 3 && resolved[len - 1] == '\\') resolved[--len] = '\0';
    cut_text(resolved, history_slot_size - 1);

    const bool full = history.count == history_slots;
    // Looks for the same path from the newest entry backwards and closes the gap when it finds
    // one. In a full list next stays on the last slot, which the shift has just freed; in a
    // shorter one it has to move down along with count.
    for (int f = (full ? history_slots - 1 : history.next - 1); f >= 0; --f) {
        if (!same_path(history.slots[f], resolved)) continue;
        for (int i = f + 1; i < history.count; ++i) std::memcpy(history.slots[i - 1], history.slots[i], history_slot_size);
        --history.count;
        if (!full) --history.next;
        break;
    }
    ++history.count;
    // A full list without a duplicate: the oldest path, in slot 0, is pushed out and the last slot
    // becomes free.
    if (history.count == history_slots + 1) {
        for (int i = 1; i < history_slots; ++i) std::memcpy(history.slots[i - 1], history.slots[i], history_slot_size);
        history.count = history_slots;
    }
    std::memset(history.slots[history.next], 0, history_slot_size);
    std::memcpy(history.slots[history.next], resolved, std::strlen(resolved));
    if (history.next < history_slots - 1) ++history.next;
    rewrite_history_file();
}

// The output is emptied first and filled at the very end, so the returns in between leave an empty
// string. The path is put together as one string in source, then split at the separators and
// rebuilt in out.
void resolve_path(const char* input, std::span<char> output) {
    if (output.empty()) return;
    output[0] = '\0';
    auto& dos = machine::pc().dos();
    char drive_letter;
    // A drive alone, such as "B:", leaves an empty input and so means that drive's current
    // directory.
    if (input[0] != '\0' && input[1] == ':') {
        drive_letter = input[0];
        if (drive_letter >= 'a' && drive_letter <= 'z') drive_letter = static_cast<char>(drive_letter - 32);
        input += 2;
    } else {
        drive_letter = static_cast<char>('A' + dos.current_drive());
    }

    auto current_directory = [&](std::string& dir) {
        if (drive_letter < 'A' || drive_letter > 'Z') return false;
        if (dos.current_directory(drive_letter - 'A' + 1, dir) != machine::DosError::ok) return false;
        dir.push_back('\0');
        console::repair_e5(std::span<char>(dir.data(), dir.size()));
        dir.pop_back();
        return true;
    };

    std::string source;
    if (input[0] == '\0') {
        std::string dir;
        if (!current_directory(dir)) return;
        source = "\\" + dir;
    } else if (is_separator(input[0])) {
        source = input + 1;
    } else {
        std::string dir;
        if (!current_directory(dir)) return;
        // With A:\DOS\BIN current, "..\tmp" becomes "\DOS\BIN\..\tmp" here and A:\DOS\TMP in the
        // end. The empty component before the first backslash is skipped below.
        source = "\\" + dir + (dir.empty() ? "" : "\\") + input;
    }

    std::string out{drive_letter, ':'};
    std::size_t i = 0;
    while (i <= source.size()) {
        std::string component;
        while (i < source.size() && !is_separator(source[i])) {
            const char c = source[i];
            // A double-byte character is copied as a pair, so its second byte is neither taken for
            // a separator nor upper-cased when it equals a backslash or a small letter.
            if (console::is_lead_byte(byte(c)) && i + 1 < source.size() && console::may_be_trail_byte(byte(source[i + 1]))) {
                component += c;
                component += source[i + 1];
                i += 2;
                continue;
            }
            component += (c >= 'a' && c <= 'z') ? static_cast<char>(c - 32) : c;
            ++i;
        }
        ++i;
        if (component.empty() || component == ".") continue;
        if (component == "..") {
            // The drive part is never climbed into, even when its letter is a "\".
            const std::size_t cut = last_separator(out);
            // In "A:\DOS" the cut is at 2 and leaves "A:"; a further ".." finds no backslash and
            // changes nothing.
            if (cut != std::string::npos && cut >= 2) out.resize(cut);
            continue;
        }
        out += '\\';
        out += component;
    }
    if (out.size() == 2) out += '\\';
    if (out.size() + 1 > output.size()) return;
    std::memcpy(output.data(), out.c_str(), out.size() + 1);
}

namespace {

// The list dialog: 15 lines a page on rows 5-19, the cursor line inverted.
class HistoryDialog {
public:
    static constexpr int first_row = 5;
    static constexpr int page_lines = 15;
    static constexpr int text_column = 15;
    static constexpr int text_width = 60;

    // The dialog opens on the empty line behind the newest path. With 17 paths there are 18 lines
    // on 2 pages, so page_ is 2 and row_ is 5 + 17 % 15 = 7. Fields are initialised in the order
    // of their declaration, and this relies on it: pages_ needs lines_, and page_ needs pages_.
    explicit HistoryDialog(PathHistory& h)
        : h_(h), lines_(h.count + 1), pages_((lines_ + page_lines - 1) / page_lines), page_(pages_),
          row_(first_row + h.count % page_lines) {}

    void draw_frame(const char* title) {
        console::put_text(35, 3, title, console::ATTR_REVERSE);
        char bar[65] = {};
        for (int i = 0; i < 32; ++i) std::memcpy(bar + 2 * i, texts::wide_space, 2);
        console::put_text(13, 21, bar, console::ATTR_REVERSE);
        console::put_text(53, 21, " PgUp", console::ATTR_NORMAL);
        console::put_text(58, 21, texts::key_previous_page, console::ATTR_NORMAL);
        console::put_text(65, 21, " PgDn", console::ATTR_NORMAL);
        console::put_text(70, 21, texts::key_next_page, console::ATTR_NORMAL);
        console::put_box_glyph(13, 21, 64, 0x0F);
        const std::string indicator = " " + std::to_string(page_) + "/" + std::to_string(pages_);
        console::put_text(68, 3, indicator.c_str(), console::ATTR_REVERSE);
    }

    // Ends by inverting row_, so row_ has to be on a line of the page before the call. A path
    // wider than the window is cut on the screen, not in its slot.
    void show_page() {
        for (int r = first_row; r < first_row + page_lines; ++r) console::clear_cells(text_column, r, text_width);
        const int first = (page_ - 1) * page_lines;
        for (int k = 0; k < page_lines && first + k < h_.count; ++k) {
            char* slot = h_.slots[first + k];
            if (program.settings.names_in_lower_case()) console::sjis_lower(slot);
            else console::sjis_upper(slot);
            const auto n = static_cast<int>(fitting_length(slot, text_width));
            if (n > 0) console::put_text(text_column, first_row + k, slot, console::ATTR_NORMAL, n);
        }
        invert_bar();
    }

    void show_page_number() {
        const std::string number = std::to_string(page_);
        console::put_text(69, 3, number.c_str(), console::ATTR_REVERSE);
    }

    // The line chosen, or -1 for Esc.
    int run() {
        for (;;) {
            std::uint8_t ch = 0, sc = 0;
            console::get_key(ch, sc);
            if (sc == 0) continue;
            const bool ctrl = (console::get_shift_state() & console::shift::ctrl) != 0;
            if (sc == console::scan::pgdn || sc == console::scan::right || (ctrl && sc == console::scan::c)) {
                if (page_ < pages_) turn_to(page_ + 1);
            } else if (sc == console::scan::pgup || sc == console::scan::left || (ctrl && sc == console::scan::r)) {
                if (page_ > 1) turn_to(page_ - 1);
            } else if (sc == console::scan::down || (ctrl && sc == console::scan::x)) {
                move_to(row_ == last_row() ? first_row : row_ + 1);
            } else if (sc == console::scan::up || (ctrl && sc == console::scan::e)) {
                move_to(row_ == first_row ? last_row() : row_ - 1);
            } else if (sc == console::scan::enter || (ctrl && sc == console::scan::m)) {
                // Lines are counted from 0 over the pages: page 2, row 7 gives 15 + 2 = 17, which
                // with 17 paths is the empty line.
                return (page_ - 1) * page_lines + row_ - first_row;
            } else if (sc == console::scan::esc) {
                return -1;
            }
        }
    }

private:
    // Counts the empty line too: of 18 lines, page 2 has 3 and ends on row 7.
    int last_row() const { return first_row + std::min(page_lines, lines_ - (page_ - 1) * page_lines) - 1; }
    void invert_bar() { console::put_box_glyph(text_column, row_, text_width, 0x63); }
    // Inverting a row twice restores it, so the bar is taken off the old row before row_ changes.
    void move_to(int row) {
        invert_bar();
        row_ = row;
        invert_bar();
    }
    // The new page can be shorter, so row_ is pulled up to its last line before show_page draws
    // the bar there.
    void turn_to(int page) {
        page_ = page;
        row_ = std::min(row_, last_row());
        show_page();
        show_page_number();
    }

    PathHistory& h_;
    int lines_;
    int pages_;
    int page_;
    int row_;
};

}  // namespace

std::optional<std::string_view> choose_history_path(const char* title, PathHistory& h) {
    console::ScreenSave save = console::open_window(13, 3, 76, 21);
    HistoryDialog dialog(h);
    dialog.draw_frame(title);
    dialog.show_page();
    const int line = dialog.run();
    console::restore_region(12, 2, 77, 22, std::move(save));
    if (line < 0) return std::nullopt;
    if (line >= h.count) return std::string_view();
    return std::string_view(h.slots[line]);
}

}  // namespace dirselect
