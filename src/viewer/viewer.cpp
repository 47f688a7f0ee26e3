/*
 * Runs the full-screen viewer for one file. view_file checks that the file opens and hands it to a
 * Viewer, whose run loop loads a stretch of the file, takes a key and passes it to dispatch. The
 * line store holds the text and calls back through LoaderEvents to have the frame and the first
 * page's marks drawn. Position, search and deferred commands live in the program state, where a
 * command that needs the whole file waits in pending_command until loading is done. view_pos and
 * view_anchor must change together, since top_line works out the shown page from both.
 */
#include "viewer/viewer.hpp"

#include <algorithm>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <iterator>

#include "console/dos_output.hpp"
#include "console/interrupt_hooks.hpp"
#include "console/keyboard_input.hpp"
#include "console/screen.hpp"
#include "console/sjis_text.hpp"
#include "console/text_field.hpp"
#include "machine/dos/dos.hpp"
#include "machine/pc/machine.hpp"
#include "state/program_state.hpp"
#include "viewer/ems.hpp"
#include "viewer/line_store.hpp"
#include "viewer/search_text.hpp"
#include "viewer/viewer_texts.hpp"

namespace viewer {

namespace {

using console::ATTR_NORMAL;
using console::ATTR_REVERSE;
using state::program;
using state::SearchDirection;
using state::ViewAnchor;
using state::ViewMode;

namespace key {
inline constexpr std::uint8_t four = 0x05;
inline constexpr std::uint8_t eight = 0x09;
inline constexpr std::uint8_t f = 0x21;
inline constexpr std::uint8_t h = 0x23;
inline constexpr std::uint8_t j = 0x24;
inline constexpr std::uint8_t l = 0x26;
inline constexpr std::uint8_t z = 0x2C;
inline constexpr std::uint8_t b = 0x30;
}  // namespace key

constexpr std::uint8_t bar_left = 0x15;
constexpr std::uint8_t bar_middle = 0x16;
constexpr std::uint8_t bar_right = 0x17;
constexpr std::uint8_t underline_code = 0x4D;
constexpr std::uint8_t invert_code = 0x63;
constexpr int last_underline_row = 23;
constexpr int centre_row = 13;

bool shifted(const KeyInHand& k) { return (k.shift & (console::shift::left_shift | console::shift::right_shift)) != 0; }
bool ctrl(const KeyInHand& k) { return (k.shift & console::shift::ctrl) != 0; }

// The part of a path after its last "\" (never a trail byte), else after its
// last ":", else the whole path.
const char* file_name_of(const char* path) {
    const char* after_backslash = nullptr;
    const char* after_colon = nullptr;
    for (const char* p = path; *p != '\0'; ++p) {
        const auto b = static_cast<std::uint8_t>(*p);
        // Passing over the pair keeps a trail byte equal to the backslash from counting as a
        // separator. A lead byte right before the NUL is taken alone, so the loop still meets the
        // NUL.
        if (console::is_lead_byte(b) && p[1] != '\0') {
            ++p;
            continue;
        }
        if (b == '\\') after_backslash = p + 1;
        if (b == ':') after_colon = p + 1;
    }
    return after_backslash ? after_backslash : after_colon ? after_colon : path;
}

void write_number(int column, int value) {
    char digits[8];
    std::snprintf(digits, sizeof digits, "%5d", value % 100000);
    console::put_text(column, 1, digits, ATTR_NORMAL, 5);
}

// The jump field's value: leading blanks and one sign, digits up to the
// first other character.
long field_value(const char* text) {
    while (*text == ' ') ++text;
    // Text without digits gives 0, which jump refuses and asks again.
    return std::strtol(text, nullptr, 10);
}

// Ends the program, not just the viewer. A failed start has already freed its far memory, so the
// expanded memory is given back here.
[[noreturn]] void out_of_memory() {
    console::clear_screen();
    console::dos_print(console::out_of_memory_message);
    console::show_cursor();
    if (program.viewer.ems.in_use) ems_close();
    machine::pc().exit(0);
}

// One viewing of one file. path_ is borrowed and must outlive the object, because each reload
// opens the file by it again.
class Viewer final : public LoaderEvents {
public:
    explicit Viewer(const char* path) : path_(path) {}

    void run();

    void block_read() override;
    void first_page_drawn() override;

private:
    state::TextViewState& v() { return program.viewer.view; }
    LineStore& store() { return line_store(); }
    int last_line() { return store().last_line(); }
    bool fits() { return last_line() <= page_lines - 1; }
    int top_line() { return v().view_anchor == ViewAnchor::top ? v().view_pos : v().view_pos - (page_lines - 1); }

    void start_loading();
    void reload();
    void reset_view();

    // One pass's key through the dispatch steps; true when the viewer closes.
    bool dispatch(KeyInHand k);
    void help(KeyInHand& k);
    void move_underline(bool down);
    void jump(bool from_pending);
    // The key that cleared a "not found" message, else none.
    KeyInHand search(std::uint8_t scan, bool from_pending);
    bool test_line(int line);
    void show_hit(int line);
    void navigate(const KeyInHand& k);

    void draw_lines(int first, int count, int first_row);
    void show_page_from(int top);
    void show_last_page();
    // For moves by the user: the next search starts from the new position instead of from the last
    // hit.
    void moved() {
        v().found = false;
        v().search_start = v().view_pos;
    }
    void draw_underline();
    void redraw_underlined_line();
    void write_current_line();
    void write_line_count() { write_number(73, last_line() + 1); }

    const char* path_;
    KeyInHand key_;
    // Stays set across reloads, so the bars and the hooks are set up once.
    bool frame_drawn_ = false;
    // Set by each load; the first block read after it rewrites the tab width and the counter text.
    bool counters_due_ = false;
    // A pass with nothing to do draws what the last pass left as it is; it is
    // skipped so that the waiting viewer only polls.
    bool redraw_due_ = true;
};

// Called after each block, but the frame is drawn on the first. By then start has its memory, so a
// viewer that cannot begin draws no frame and installs no hooks.
void Viewer::block_read() {
    if (!frame_drawn_) {
        frame_drawn_ = true;
        program.console.clock_row = 1;
        program.console.clock_col = 50;
        console::install_hooks();

        console::put_box_glyph(1, 1, 1, bar_left);
        console::put_box_glyph(2, 1, 1, bar_middle);
        console::put_box_glyph(20, 1, 19, bar_middle);
        console::put_box_glyph(61, 1, 5, bar_middle);
        console::put_box_glyph(79, 1, 1, bar_middle);
        console::put_box_glyph(80, 1, 1, bar_right);
        console::put_text(3, 1, texts::title_lead, ATTR_NORMAL);
        char name[96] = {};
        std::snprintf(name, sizeof name, "%.80s%s", file_name_of(path_), texts::title_close);
        if (program.settings.names_in_lower_case())
            console::sjis_lower(name);
        else
            console::sjis_upper(name);
        console::put_text(25, 1, name, ATTR_NORMAL);

        console::put_box_glyph(1, 25, 1, bar_left);
        console::put_box_glyph(2, 25, 15, bar_middle);
        console::put_box_glyph(79, 25, 1, bar_middle);
        console::put_box_glyph(80, 25, 1, bar_right);
        struct Help {
            int column;
            const char* text;
            std::uint8_t attribute;
        };
        static constexpr Help key_bar[] = {
            {17, texts::key_gap, ATTR_NORMAL},   {18, texts::key_esc, ATTR_REVERSE},  {21, texts::say_esc, ATTR_NORMAL},
            {28, texts::key_pgup, ATTR_REVERSE}, {32, texts::say_pgup, ATTR_NORMAL},  {39, texts::key_pgdn, ATTR_REVERSE},
            {43, texts::say_pgdn, ATTR_NORMAL},  {50, texts::key_home, ATTR_REVERSE}, {54, texts::say_home, ATTR_NORMAL},
            {61, texts::key_end, ATTR_REVERSE},  {64, texts::say_end, ATTR_NORMAL},   {71, texts::key_f1, ATTR_REVERSE},
            {73, texts::say_f1, ATTR_NORMAL},
        };
        for (const Help& h : key_bar) console::put_text(h.column, 25, h.text, h.attribute);
    }
    if (counters_due_) {
        counters_due_ = false;
        console::put_text(64, 1, v().tab_width == 4 ? texts::tab_4 : texts::tab_8, ATTR_NORMAL);
        console::put_text(66, 1, texts::counter, ATTR_NORMAL);
    }
}

// The loader goes on formatting after its first page, so the line number and the marker are added
// at once rather than at the next pass of run.
void Viewer::first_page_drawn() {
    write_current_line();
    draw_underline();
}

// Puts a new load at the first line and drops anything deferred. tab_width and view_mode are left
// alone, because a reload is made to apply them.
void Viewer::reset_view() {
    state::TextViewState& s = v();
    s.view_pos = 0;
    s.view_anchor = ViewAnchor::top;
    // A setting of 5 puts the marker on row 6, the fifth text row. Text that is not a number gives
    // 0 and so no marker.
    const int setting = std::atoi(program.settings.underline_setting);
    // Beyond 22 the marker would fall on the key bar's side of the page: none.
    s.underline_row = static_cast<std::int16_t>(setting >= 1 && setting <= last_underline_row - 1 ? setting + 1 : state::no_underline);
    s.current_row = s.underline_row != state::no_underline ? s.underline_row : static_cast<std::int16_t>(first_text_row);
    std::memcpy(s.search_text, program.viewer.kept_search, sizeof s.search_text);
    std::memcpy(s.previous_search, program.viewer.kept_search, sizeof s.previous_search);
    s.search_text[state::search_text_size - 1] = s.previous_search[state::search_text_size - 1] = '\0';
    s.last_direction = SearchDirection::forward;
    s.found = false;
    s.found_line = 0;
    s.search_start = 0;
    s.pending_command = 0;
    s.page_down_deferred = false;
    s.jump_text[0] = '\0';
}

void Viewer::start_loading() {
    const state::EmsState& ems = program.viewer.ems;
    LineStore::Options options;
    options.mode = v().view_mode;
    options.tab_width = v().tab_width;
    options.eol_mark = program.settings.eol_mark == '2';
    options.eol_byte = program.settings.font_mode == state::font_from_driver ? 0x19 : 0x1F;
    options.ems = ems.in_use;
    options.last_ems_page = ems.ems_pages;
    options.ems_frame = ems.ems_frame;
    if (!store().start(path_, options)) out_of_memory();
    reset_view();
    counters_due_ = true;
}

void Viewer::reload() {
    store().release();
    start_loading();
    redraw_due_ = true;
}

// The store's blocks and file go back however the viewer is left (a run that
// ends while it waits unwinds through it).
class StoreRelease {
public:
    StoreRelease() = default;
    StoreRelease(const StoreRelease&) = delete;
    StoreRelease& operator=(const StoreRelease&) = delete;
    ~StoreRelease() { line_store().release(); }
};

void Viewer::run() {
    // Declared first, so it is destroyed last; after the explicit release at the end of run it
    // finds nothing left to free.
    const StoreRelease release_store;
    program.viewer.ems.in_use = false;
    if (ems_open() == 0) {
        // The last two pages of the allocation never hold text.
        state::EmsState& ems = program.viewer.ems;
        // Turns the page count into the number of the last page for text: 10 pages give 7, so text
        // goes into 0-7, and 2 pages give -1, none.
        ems.ems_pages = ems.ems_pages >= 2 ? ems.ems_pages - 3 : ems.ems_pages - 1;
    }
    v().tab_width = program.settings.tab_setting == '1' ? 4 : 8;
    v().view_mode = ViewMode::text;
    start_loading();

    for (bool closing = false; !closing;) {
        // Drawing lines wipes the marker, so it is put back on top before the next key is taken.
        if (redraw_due_ && !fits() && v().underline_row != state::no_underline) draw_underline();
        key_.clear();
        bool worked = false;
        if (!store().loading_done()) {
            store().load_more(key_, v().page_down_deferred, *this);
            worked = true;
        }
        // During loading the keyboard is read by load_more. A pending command goes first, so no
        // key is read that dispatch would then replace.
        if (store().loading_done() && !key_.held() && v().pending_command == 0) {
            console::get_key(key_.character, key_.scan);
            key_.shift = console::get_shift_state();
        }
        const bool had_key = key_.held() || v().pending_command != 0;
        closing = dispatch(key_);
        redraw_due_ = worked || had_key;
    }

    // The store lets go of the page frame before ems_close unmaps it.
    store().release();
    console::remove_hooks();
    if (program.viewer.ems.in_use) ems_close();
}

// Offers the key to the steps in a fixed order: help, marker, reload keys, deferred commands, jump
// and search, then movement. A step that uses the key up clears it, so that later steps do not act
// on it, and what is left at the end decides whether Esc or Enter closes the viewer.
bool Viewer::dispatch(KeyInHand k) {
    for (;;) {
        bool from_pending = false;
        if (k.scan == console::scan::f1) help(k);

        if ((k.scan == console::scan::down || k.scan == console::scan::up) && ctrl(k)) {
            if (!fits()) move_underline(k.scan == console::scan::down);
            k.clear();
        }

        if ((k.scan == key::four && v().tab_width == 8) || (k.scan == key::eight && v().tab_width == 4)) {
            v().tab_width = k.scan == key::four ? 4 : 8;
            reload();
            k.clear();
        } else if (k.scan == console::scan::tab) {
            v().view_mode = v().view_mode == ViewMode::text ? ViewMode::dump : ViewMode::text;
            reload();
            k.clear();
        }

        // Asked after the reload keys, which may have set loading going again.
        const bool loading = !store().loading_done();
        if (!loading && redraw_due_) write_line_count();

        bool skip_commands = false;
        if (loading) {
            // These need the whole file, so the key is parked until loading is done, and a later
            // one replaces it. F, B and J take their input first and are parked by search and
            // jump.
            if (k.scan == key::h || k.scan == key::l || k.scan == console::scan::space || k.scan == console::scan::end) {
                v().pending_command = k.scan;
                return false;
            }
            // While a command waits, movement and searches are ignored, so the view stays where
            // the command was given. Esc and Enter still close the viewer.
            skip_commands = v().pending_command != 0;
        } else if (v().pending_command != 0) {
            k = {0, v().pending_command, 0};
            v().pending_command = 0;
            // Tells jump and search to use the text entered earlier instead of opening their
            // windows.
            from_pending = true;
        }

        if (!skip_commands) {
            if (k.scan == key::j) {
                jump(from_pending);
                k.clear();
            }
            if (k.scan == key::f || k.scan == key::b || k.scan == key::h || k.scan == key::l || k.scan == console::scan::space) {
                const std::uint8_t scan = k.scan;
                k.clear();
                const KeyInHand after = search(scan, from_pending);
                if (after.held()) {
                    // The key that cleared the message acts as if just typed, so Esc there closes
                    // the viewer.
                    k = after;
                    continue;
                }
            }
            if (!fits()) {
                navigate(k);
                if (redraw_due_ || k.held()) write_current_line();
            }
        }
        return k.scan == console::scan::esc || k.scan == console::scan::enter;
    }
}

// Leaves in k the key that closed the help, so that it also does its own work. Esc is cleared and
// closes just the window.
void Viewer::help(KeyInHand& k) {
    console::ScreenSave saved = console::open_window(6, 5, 75, 20);
    console::put_text(34, 5, texts::help_title, ATTR_REVERSE);
    for (std::size_t i = 0; i < std::size(texts::help_lines); ++i)
        console::put_text(9, 7 + static_cast<int>(i), texts::help_lines[i], ATTR_NORMAL);
    do {
        console::get_key(k.character, k.scan);
        k.shift = console::get_shift_state();
    } while (!k.held());
    if (k.scan == console::scan::esc) k.clear();
    console::restore_region(5, 4, 76, 21, std::move(saved));
}

void Viewer::draw_lines(int first, int count, int first_row) {
    for (int i = 0; i < count; ++i) store().draw_line(first + i, first_row + i);
}

// Needs at least 23 stored lines, so callers check fits first. view_pos then equals last_line,
// which is how navigate recognises the end.
void Viewer::show_last_page() {
    draw_lines(last_line() - (page_lines - 1), page_lines, first_text_row);
    v().view_anchor = ViewAnchor::bottom;
    v().view_pos = last_line();
}

void Viewer::show_page_from(int top) {
    if (top + page_lines - 1 >= last_line()) {
        show_last_page();
        return;
    }
    draw_lines(top, page_lines, first_text_row);
    v().view_anchor = ViewAnchor::top;
    v().view_pos = top;
}

void Viewer::draw_underline() {
    if (v().underline_row != state::no_underline) console::put_box_glyph(1, v().underline_row, line_columns, underline_code);
}

void Viewer::redraw_underlined_line() {
    if (v().underline_row == state::no_underline) return;
    store().draw_line(top_line() + v().underline_row - first_text_row, v().underline_row);
}

void Viewer::write_current_line() {
    write_number(67, fits() ? 1 : top_line() + v().current_row - 1);
}

// Moves the marker in a ring through rows 2-23 and none: down from row 23 removes it, and the next
// down brings it back on row 2.
void Viewer::move_underline(bool down) {
    state::TextViewState& s = v();
    redraw_underlined_line();
    const int row = s.underline_row;
    if (down)
        s.underline_row = static_cast<std::int16_t>(row == state::no_underline ? first_text_row : row < last_underline_row ? row + 1 : state::no_underline);
    else
        s.underline_row = static_cast<std::int16_t>(row == state::no_underline ? last_underline_row : row > first_text_row ? row - 1 : state::no_underline);
    s.current_row = s.underline_row != state::no_underline ? s.underline_row : static_cast<std::int16_t>(first_text_row);
    draw_underline();
}

// dispatch calls this when the lines do not fit one page, and the page arithmetic relies on that.
// A branch that changes the page calls moved after view_pos is set, because moved copies it.
void Viewer::navigate(const KeyInHand& k) {
    state::TextViewState& s = v();
    const std::uint8_t scan = k.scan;
    const bool c = ctrl(k);
    const bool next = scan == console::scan::pgdn || scan == console::scan::right || (scan == console::scan::c && c);
    const bool previous = scan == console::scan::pgup || scan == console::scan::left || (scan == console::scan::r && c);
    const bool first = scan == console::scan::home || (scan == key::z && c);
    const bool down = (scan == console::scan::down && !c) || (scan == console::scan::x && c);
    const bool up = (scan == console::scan::up && !c) || (scan == console::scan::e && c);
    const int last = last_line();

    const auto home = [&] {
        if (s.view_pos == 0) return;
        draw_lines(0, page_lines, first_text_row);
        s.view_anchor = ViewAnchor::top;
        s.view_pos = 0;
        moved();
    };
    const auto end = [&] {
        if (s.view_pos == last) return;
        show_last_page();
        moved();
    };

    if (next) {
        if (s.view_pos == last) return;
        // During loading the page is turned when more than 54 lines lie beyond view_pos, so from 0
        // it takes a last_line of 55. Otherwise the request is deferred, and key_due hands it back
        // at its next check, when more lines may be there.
        if (store().loading_done() || s.view_pos + 54 < last) {
            show_page_from(top_line() + page_lines);
            moved();
        } else {
            s.page_down_deferred = true;
        }
    } else if (previous) {
        if (s.view_pos == 0) return;
        const int top = std::max(0, top_line() - page_lines);
        draw_lines(top, std::min(page_lines, last + 1 - top), first_text_row);
        s.view_anchor = ViewAnchor::top;
        s.view_pos = top;
        moved();
    } else if (first) {
        home();
    } else if (scan == console::scan::end) {
        end();
    } else if (down) {
        const int n = shifted(k) ? 2 : 1;
        // The line that would land on row 24; if it lies past the last one, the last page is shown
        // instead.
        const int below = s.view_anchor == ViewAnchor::top ? s.view_pos + (page_lines - 1) + n : s.view_pos + n;
        if (below > last) {
            end();
            return;
        }
        if (s.view_anchor == ViewAnchor::top) {
            // The same page counted from its bottom row: top 10 becomes bottom 32. The new lines
            // then end at view_pos: with Shift, 33 and 34 go on rows 23 and 24.
            s.view_pos += page_lines - 1;
            s.view_anchor = ViewAnchor::bottom;
        }
        redraw_underlined_line();
        if (n == 1)
            console::scroll_up_one(1, 3, line_columns, last_text_row);
        else
            console::scroll_up_two(1, 4, line_columns, last_text_row);
        s.view_pos += n;
        draw_lines(s.view_pos - n + 1, n, last_text_row - n + 1);
        moved();
    } else if (up) {
        const int n = shifted(k) ? 2 : 1;
        if (top_line() < n) {
            home();
            return;
        }
        if (s.view_anchor == ViewAnchor::bottom) {
            s.view_pos -= page_lines - 1;
            s.view_anchor = ViewAnchor::top;
        }
        redraw_underlined_line();
        if (n == 1)
            console::scroll_down_one(1, first_text_row, line_columns, last_text_row - 1);
        else
            console::scroll_down_two(1, first_text_row, line_columns, last_text_row - 2);
        s.view_pos -= n;
        draw_lines(s.view_pos, n, first_text_row);
        moved();
    }
}

void Viewer::jump(bool from_pending) {
    if (fits()) return;
    state::TextViewState& s = v();
    int result = console::field_enter;
    if (!from_pending) {
        console::ScreenSave saved = console::open_window(3, 19, 23, 22);
        console::put_text(5, 19, texts::jump_title, ATTR_REVERSE);
        for (;;) {
            s.jump_text[0] = '\0';
            result = console::edit_line(11, 21, 5, console::field_cursor_after_text, s.jump_text, program.settings.field_style);
            if (result == console::field_esc) break;
            // An empty field, '*' or a number other than 0 is accepted; other text clears the
            // field and asks again.
            if (result == console::field_enter &&
                (s.jump_text[0] == '\0' || s.jump_text[0] == '*' || field_value(s.jump_text) != 0))
                break;
        }
        console::restore_region(2, 18, 24, 23, std::move(saved));
        // The target depends on the full line count, so the jump waits, with its text kept in
        // jump_text, until loading is done.
        if (result != console::field_esc && !store().loading_done()) {
            s.pending_command = key::j;
            return;
        }
    }
    if (result == console::field_esc) return;

    const int last = last_line();
    const long value = std::min<long>(field_value(s.jump_text), store().line_capacity());
    long target = 0;
    if (s.jump_text[0] == '*')
        target = last + 1;
    else if (s.jump_text[0] == '\0')
        target = 1;
    else if (s.jump_text[0] == '+' || s.jump_text[0] == '-')
        target = top_line() + 1 + value;
    else
        target = value - (s.current_row - first_text_row);
    target = std::clamp<long>(target, 1, last + 1);
    show_page_from(static_cast<int>(target - 1));
    moved();
}

// Tests the display lines one at a time, so text split between two lines is not found. F and B ask
// for the text and start at view_pos; H, L and Space repeat the search from beside the last hit,
// if there is one.
KeyInHand Viewer::search(std::uint8_t scan, bool from_pending) {
    state::TextViewState& s = v();
    bool escaped = false;
    if (!from_pending) {
        // Brings back the text last searched for, dropping what an escaped edit left in the field.
        std::memcpy(s.search_text, s.previous_search, sizeof s.search_text);
        if (scan == key::f || scan == key::b) {
            s.search_start = s.view_pos;
            console::ScreenSave saved = console::open_window(3, 15, 78, 22);
            console::put_text(31, 15, scan == key::f ? texts::search_forward_title : texts::search_backward_title, ATTR_REVERSE);
            console::put_text(5, 17, texts::search_prompt, ATTR_NORMAL);
            console::put_text(37, 21, texts::search_cancel, ATTR_NORMAL);
            int result = 0;
            do {
                result = console::edit_line(5, 19, 72, console::field_cursor_after_text, s.search_text, program.settings.field_style);
            } while (result == console::field_up || result == console::field_down || result == console::field_end ||
                     (result != console::field_esc && s.search_text[0] == '\0'));
            console::restore_region(2, 14, 79, 23, std::move(saved));
            escaped = result == console::field_esc;
            if (!escaped) {
                std::memcpy(program.viewer.kept_search, s.search_text, sizeof s.search_text);
                s.found = false;
                if (!store().loading_done()) {
                    s.pending_command = scan;
                    return {};
                }
            }
        }
    }
    if (scan == console::scan::space) scan = s.last_direction == SearchDirection::forward ? key::l : key::h;
    if (escaped) return {};

    console::ScreenSave wait_box = console::open_window(27, 10, 53, 13);
    console::put_text(35, 10, texts::searching_title, ATTR_REVERSE);
    console::put_text(31, 12, texts::searching, ATTR_NORMAL);
    std::memcpy(s.previous_search, s.search_text, sizeof s.previous_search);

    const int last = last_line();
    bool hit = false;
    if (scan == key::f || scan == key::l) {
        s.last_direction = SearchDirection::forward;
        // Goes on from the line after the hit, so that the same line is not found at once again.
        // When the hit is the last line, search_start stays as it was.
        if (s.found && s.found_line + 1 <= last) s.search_start = s.found_line + 1;
        s.found_line = s.search_start;
        while (s.found_line <= last && !(hit = test_line(s.found_line))) ++s.found_line;
    } else {
        s.last_direction = SearchDirection::backward;
        if (s.found && s.found_line - 1 >= 0) s.search_start = s.found_line - 1;
        s.found_line = s.search_start;
        while (s.found_line >= 0 && !(hit = test_line(s.found_line))) --s.found_line;
    }
    // The box goes before show_hit draws; restoring later would put cells of the old page over the
    // new one.
    console::restore_region(26, 9, 54, 14, std::move(wait_box));
    if (hit) {
        show_hit(s.found_line);
        return {};
    }

    console::ScreenSave row = console::save_region(1, 24, line_columns, 24);
    console::clear_cells(1, 24, line_columns);
    console::put_text(1, 24, texts::not_found, ATTR_NORMAL);
    KeyInHand k;
    do {
        console::get_key(k.character, k.scan);
        k.shift = console::get_shift_state();
    } while (!k.held());
    console::restore_region(1, 24, line_columns, 24, std::move(row));
    return k;
}

// Clears found on a miss as well, so after a failed search the next one begins at search_start
// again.
bool Viewer::test_line(int line) {
    v().found = false;
    if (v().search_text[0] == '\0') return false;
    return contains_at_boundary(store().line_text(line), v().search_text);
}

void Viewer::show_hit(int line) {
    state::TextViewState& s = v();
    const int last = last_line();
    s.view_anchor = ViewAnchor::top;
    int row = 0;
    if (fits()) {
        draw_lines(0, last + 1, first_text_row);
        s.view_pos = 0;
        row = line + first_text_row;
    } else if (line >= 11 && line + 11 <= last) {
        show_page_from(line - 11);
        row = centre_row;
    } else if (line >= 11) {
        show_last_page();
        row = line + last_text_row - last;
    } else {
        draw_lines(0, page_lines, first_text_row);
        s.view_pos = 0;
        row = line + first_text_row;
    }
    write_current_line();
    console::put_box_glyph(1, row, line_columns, invert_code);
    s.found = true;
}

}  // namespace

// A file that cannot be opened is turned away here, before the screen changes; the store itself
// would show it as empty.
void view_file(const char* path) {
    machine::Dos& dos = machine::pc().dos();
    machine::FileHandle handle = 0;
    if (machine::failed(dos.open(path, machine::OpenMode::read, handle))) return;
    dos.close(handle);
    Viewer(path).run();
}

}  // namespace viewer
