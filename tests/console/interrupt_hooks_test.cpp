/*
 * Installs the program's interrupt hooks on an emulated PC and checks which vectors they take,
 * which calls they swallow or pass on, and what they do to the input method and the screen.
 * hook_mode in the global state selects the vectors and has to be set before install_hooks();
 * remove_hooks() puts back the vectors found at that moment. The keyboard hook and get_key() share
 * ime_row_saved: the hook sets it when it calls the input method up, and an idle poll clears it.
 * The clock hook draws into video memory at timer ticks, and the tests read its cells back from
 * there.
 */
#include <gtest/gtest.h>

#include <array>
#include <ctime>
#include <string>
#include <vector>

#include "console/interrupt_hooks.hpp"
#include "console/keyboard_input.hpp"
#include "machine/display/screen_decoder.hpp"
#include "machine/dos/residents.hpp"
#include "machine/pc/keyboard.hpp"
#include "machine/pc/machine.hpp"
#include "state/program_state.hpp"

using namespace machine;
using namespace console;

namespace {

// The order is fixed: hooked_vectors() and the tables of expected results use the same index, with
// 0 for 1Bh, 1 for 15h, 2 for 16h and 3 for 1Ch.
constexpr std::array<std::uint8_t, 4> hooked = {0x1B, 0x15, 0x16, 0x1C};

// The console state is global and outlives a test, so it is set to the same start values each
// time. The hooks themselves are not removed here; a test that installs them has to do that.
class InterruptHooks : public ::testing::Test {
protected:
    void SetUp() override {
        state::program.console.hook_mode = '0';
        state::program.console.clock_row = 1;
        // With column 50 the date fills columns 40 to 49 and the time 52 to 59, with two blanks
        // between them. The clock tests rely on these columns.
        state::program.console.clock_col = 50;
        state::program.settings.font_mode = '1';
        state::program.console.input_method_kind = InputMethodKind::none;
        state::program.console.input_method_state = '0';
        state::program.console.ime_row_saved = '0';
    }
};

std::array<FarPtr, 4> hooked_vectors(Machine& m) {
    std::array<FarPtr, 4> v{};
    for (std::size_t i = 0; i < hooked.size(); ++i) v[i] = m.vectors().get(hooked[i]);
    return v;
}

// std::tm counts years from 1900 and months from 0, so March 1995 is stored as 95 and 2. The
// weekday is left at 0.
std::tm at(int year, int month, int day, int hour, int minute, int second) {
    std::tm t{};
    t.tm_year = year - 1900;
    t.tm_mon = month - 1;
    t.tm_mday = day;
    t.tm_hour = hour;
    t.tm_min = minute;
    t.tm_sec = second;
    return t;
}

ClockGlyph cell(Machine& m, int column, int row) {  // 1-based
    ClockGlyph g{};
    auto vram = m.video_memory();
    for (int line = 0; line < 16; ++line) {
        const int y = (row - 1) * 16 + line;
        g[static_cast<std::size_t>(line)] = vram[0x2000 * (y % 4) + 0x50 * (y / 4) + column - 1];
    }
    return g;
}

// Reads clock cells back as text: '?' for a cell that holds no clock glyph of the cut.
std::string read_clock(Machine& m, int first_column, int last_column, int row, bool thick) {
    // The characters stand in the order of the glyph table: ten digits, colon, dash, blank. The
    // thin cut comes first and the thick one starts 13 entries later.
    static const char texts[] = "0123456789:- ";
    std::string s;
    for (int c = first_column; c <= last_column; ++c) {
        const ClockGlyph g = cell(m, c, row);
        char found = '?';
        for (int i = 0; i < 13; ++i)
            if (clock_glyphs()[static_cast<std::size_t>(i + (thick ? 13 : 0))] == g) found = texts[i];
        // One character is added for each column, found or not, so places in the string match
        // places on the screen.
        s += found;
    }
    return s;
}

// Solid cells match no clock glyph, because those leave their top lines empty. A cell the clock
// has not drawn since then therefore reads back as '?'.
void scribble(Machine& m, int first_column, int last_column, int row) {
    auto vram = m.video_memory();
    for (int c = first_column; c <= last_column; ++c)
        for (int line = 0; line < 16; ++line) {
            const int y = (row - 1) * 16 + line;
            vram[0x2000 * (y % 4) + 0x50 * (y / 4) + c - 1] = 0xFF;
        }
}

}  // namespace

TEST_F(InterruptHooks, EachModeTakesItsVectorsAndRemovalPutsThemBack) {
    struct Case {
        char mode;
        std::array<bool, 4> taken;  // 1Bh, 15h, 16h, 1Ch
    };
    // 1Bh and 15h are taken in each of these modes. The digit's low two bits fit the rest: bit 0
    // goes with 16h and bit 1 with 1Ch, so '7' takes the same vectors as '3'.
    const Case cases[] = {
        {'0', {true, true, false, false}},
        {'1', {true, true, true, false}},
        {'2', {true, true, false, true}},
        {'3', {true, true, true, true}},
        {'7', {true, true, true, true}},
    };
    for (const Case& c : cases) {
        Machine m;
        MachineScope scope(m);
        const auto system = hooked_vectors(m);
        state::program.console.hook_mode = c.mode;
        install_hooks();
        const auto with_hooks = hooked_vectors(m);
        for (std::size_t i = 0; i < hooked.size(); ++i)
            EXPECT_EQ(with_hooks[i] != system[i], c.taken[i]) << "mode " << c.mode << " vector " << std::hex << int(hooked[i]);
        // A second install must not store the hooks' own addresses as the ones to put back, or
        // removal would leave the hooks in place.
        install_hooks();
        EXPECT_EQ(hooked_vectors(m), with_hooks) << "a second install changes nothing";
        EXPECT_EQ(m.next_timer_event().has_value(), c.taken[3]) << "only the clock needs the timer while idle";
        remove_hooks();
        EXPECT_EQ(hooked_vectors(m), system) << "mode " << c.mode;
        EXPECT_FALSE(m.next_timer_event());
        EXPECT_FALSE(hooks_installed());
        // Removing twice has to leave the vectors as the first removal left them.
        remove_hooks();
        EXPECT_EQ(hooked_vectors(m), system);
        // Interrupts have to be on again after the vectors were changed.
        EXPECT_TRUE(m.interrupts_enabled());
    }
}

TEST_F(InterruptHooks, RemovalPutsBackTheVectorsFoundAtInstall) {
    Machine m;
    MachineScope scope(m);
    // Someone else's handler already in front of the BIOS.
    const FarPtr other = m.vectors().add_code(seg::program, [](Regs&) {});
    m.vectors().set(0x15, other);
    // Mode '3' takes all four vectors, 15h among them.
    state::program.console.hook_mode = '3';
    install_hooks();
    remove_hooks();
    EXPECT_EQ(m.vectors().get(0x15), other);
}

TEST_F(InterruptHooks, BreakAndSysReqAreSwallowedOtherCallsPassOn) {
    Machine m;
    MachineScope scope(m);
    std::vector<std::uint16_t> seen_15;
    int seen_1b = 0;
    // Both handlers go in before install_hooks(), so they are what the hooks would pass calls on
    // to. Set afterwards, they would replace the hooks instead.
    m.vectors().set(0x1B, m.vectors().add_code(seg::program, [&](Regs&) { ++seen_1b; }));
    m.vectors().set(0x15, m.vectors().add_code(seg::program, [&](Regs& r) {
        seen_15.push_back(r.ax);
        r.bx = 0x4242;
    }));
    install_hooks();
    Regs r;
    m.int86(0x1B, r);
    // AH=85h is the SysReq call of INT 15h and must end in the hook. AH=4Fh, the keyboard
    // intercept, has to reach the handler behind it with its registers intact.
    r.ax = 0x8501;
    m.int86(0x15, r);
    r.ax = 0x4F1E;
    m.int86(0x15, r);
    EXPECT_EQ(seen_1b, 0);
    EXPECT_EQ(seen_15, (std::vector<std::uint16_t>{0x4F1E}));
    EXPECT_EQ(r.bx, 0x4242) << "the pass-on path returns the handler's answer";
    remove_hooks();
    // With the hook gone the same interrupt arrives at the handler, which shows that the earlier
    // zero was the hook's doing.
    m.int86(0x1B, r);
    EXPECT_EQ(seen_1b, 1);
}

TEST_F(InterruptHooks, AltLeftShiftCallsTheInputMethodUpOverTheScreen) {
    struct Case {
        const char* what;
        std::uint8_t flags;
        char state;
        char row_saved;
        bool calls_up;
    };
    // In the shift flags 01h is right Shift, 02h left Shift, 04h Ctrl and 08h Alt; 10h to 40h are
    // the lock keys. The low four bits have to be exactly 0Ah: 7Ah still gives 0Ah, while 0Bh and
    // 0Eh carry one key too many.
    const Case cases[] = {
        {"Alt+left Shift", 0x0A, '0', '0', true},
        {"with the lock keys", 0x7A, '0', '0', true},
        {"right Shift too", 0x0B, '0', '0', false},
        {"Ctrl too", 0x0E, '0', '0', false},
        {"Alt alone", 0x08, '0', '0', false},
        {"input method already on", 0x0A, '1', '0', false},
        {"row already saved", 0x0A, '0', '1', false},
    };
    for (const Case& c : cases) {
        MachineConfig cfg;
        cfg.residents.atok = true;
        Machine m(cfg);
        MachineScope scope(m);
        detect_input_method();
        // Detection calls the input method too. Its calls are cleared so that the count below
        // holds just those made by the hook.
        m.residents().clear_input_method_calls();
        state::program.console.input_method_state = c.state;
        state::program.console.ime_row_saved = c.row_saved;
        state::program.console.hook_mode = '1';
        install_hooks();

        m.keyboard().set_shift_flags(c.flags);
        Regs r;
        // Function 02h returns the shift flags in AL, so the answer shows that the BIOS still got
        // the call after the hook had acted.
        r.set_ah(0x02);
        m.int86(0x16, r);
        EXPECT_EQ(r.al(), c.flags) << c.what << ": the call was passed on";
        EXPECT_EQ(state::program.console.ime_row_saved, c.calls_up ? '1' : c.row_saved) << c.what;
        EXPECT_EQ(m.residents().input_method_on(InputMethod::atok), c.calls_up) << c.what;
        EXPECT_EQ(state::program.console.input_method_state, c.state) << c.what << ": the recorded state stays";
        EXPECT_EQ(m.residents().input_method_calls().size(), c.calls_up ? 1u : 0u) << c.what;
        remove_hooks();
        state::program.console.ime_row_saved = '0';
        state::program.console.input_method_state = '0';
    }
}

TEST_F(InterruptHooks, EachKindIsSwitchedOnByItsOwnCall) {
    struct Case {
        const char* what;
        // The loaders capture nothing, so a plain function pointer is enough to hold them.
        void (*load)(ResidentConfig&);
        InputMethod kind;
        InputMethodCall call;
    };
    const Case cases[] = {
        {"ATOK", [](ResidentConfig& c) { c.atok = true; }, InputMethod::atok, {InputMethod::atok, 0x1200, 0}},
        {"MTTK", [](ResidentConfig& c) { c.mttk = true; }, InputMethod::mttk, {InputMethod::mttk, 0x0200, 0}},
        {"A.I.Soft", [](ResidentConfig& c) { c.aisoft = true; }, InputMethod::aisoft, {InputMethod::aisoft, 0x5300, 0}},
    };
    for (const Case& c : cases) {
        MachineConfig cfg;
        c.load(cfg.residents);
        Machine m(cfg);
        MachineScope scope(m);
        detect_input_method();
        m.residents().clear_input_method_calls();
        state::program.console.hook_mode = '3';
        install_hooks();
        m.keyboard().set_shift_flags(0x0A);
        Regs r;
        r.set_ah(0x01);
        m.int86(0x16, r);
        ASSERT_EQ(m.residents().input_method_calls().size(), 1u) << c.what;
        EXPECT_EQ(m.residents().input_method_calls()[0].kind, c.kind) << c.what;
        // For all three kinds the function number in AH is compared. For A.I.Soft AL matters as
        // well, since 5300h switches on and 5301h switches off.
        EXPECT_EQ(m.residents().input_method_calls()[0].ax >> 8, c.call.ax >> 8) << c.what;
        if (c.kind == InputMethod::aisoft) {
            EXPECT_EQ(m.residents().input_method_calls()[0].ax, 0x5300);
        }
        remove_hooks();
        // SetUp runs once per test and not per case. With the row still marked as saved, the hook
        // would not call up the next input method.
        state::program.console.ime_row_saved = '0';
    }
}

// Follows the whole path: the hook saves the bottom row and calls the input method up, the key is
// delivered, the input method draws over the row, and the next poll without a key switches it off
// and puts the pixels back.
TEST_F(InterruptHooks, CalledUpInputMethodIsPutAwayAtTheFirstIdlePoll) {
    MachineConfig cfg;
    cfg.residents.aisoft = true;
    Machine m(cfg);
    MachineScope scope(m);
    auto vram = m.video_memory();
    for (int line = 0; line < 16; ++line) {
        const int y = 384 + line;
        for (int col = 0; col < 80; ++col) vram[0x2000 * (y % 4) + 0x50 * (y / 4) + col] = static_cast<std::uint8_t>(line ^ col);
    }
    // The whole page is copied, not just the bottom row, so that pixels put back in the wrong
    // place are noticed.
    std::vector<std::uint8_t> before(vram.begin(), vram.end());
    detect_input_method();
    // The hook acts only while the input method is recorded as off, so the test makes sure of that
    // first.
    input_method_off();
    state::program.console.hook_mode = '1';
    install_hooks();

    // The user holds Alt+left Shift and types a key.
    m.keyboard().push({'k', 0x25, 0x0A});
    m.keyboard().set_shift_flags(0x0A);
    std::uint8_t ch = 0, sc = 0;
    // A key is waiting, so this call is not an idle poll: the hook calls the input method up, and
    // the row stays saved until the next call.
    get_key(ch, sc);
    EXPECT_EQ(ch, 'k');
    EXPECT_EQ(state::program.console.ime_row_saved, '1');
    EXPECT_TRUE(m.residents().input_method_on(InputMethod::aisoft));
    // Its conversion line covers the bottom row.
    for (int line = 0; line < 16; ++line) {
        const int y = 384 + line;
        for (int col = 0; col < 80; ++col) vram[0x2000 * (y % 4) + 0x50 * (y / 4) + col] = 0x55;
    }
    // The keys are let go before the idle poll; if they were still held, the hook could call the
    // input method up again.
    m.keyboard().set_shift_flags(0);
    get_key(ch, sc);
    EXPECT_EQ(sc, 0);
    EXPECT_EQ(state::program.console.ime_row_saved, '0');
    EXPECT_FALSE(m.residents().input_method_on(InputMethod::aisoft));
    EXPECT_TRUE(std::equal(before.begin(), before.end(), vram.begin())) << "the whole page is as it was";
    remove_hooks();
}

TEST_F(InterruptHooks, ClockShowsDateAndTimeInItsCells) {
    // Mode '1' uses the thin digits; '0' and '2' use the thick ones.
    for (char font_mode : {'1', '0', '2'}) {
        const bool thick = font_mode != '1';
        MachineConfig cfg;
        cfg.clock.fixed_start = at(1995, 3, 7, 9, 5, 2);
        Machine m(cfg);
        MachineScope scope(m);
        state::program.settings.font_mode = font_mode;
        state::program.console.hook_mode = '2';
        // The whole row is made solid first, so that the cells next to the clock show whether it
        // drew too far.
        scribble(m, 1, 80, 1);
        install_hooks();
        m.pass_ticks(1);
        // The clock also draws one blank on either side, in columns 39 and 60, which makes 22
        // cells in all.
        EXPECT_EQ(read_clock(m, 39, 60, 1, thick), " 1995-03-07  09:05:02 ") << font_mode;
        EXPECT_EQ(read_clock(m, 38, 38, 1, thick), "?") << "nothing drawn left of the date";
        EXPECT_EQ(read_clock(m, 61, 61, 1, thick), "?") << "nothing drawn right of the time";
        // The screen reader knows the clock's glyphs too.
        EXPECT_EQ(decode_screen(m).line(1).substr(39, 20), "1995-03-07  09:05:02") << font_mode;
        remove_hooks();
    }
}

TEST_F(InterruptHooks, ClockRedrawsTimeOnANewSecondAndDateOnANewDay) {
    MachineConfig cfg;
    cfg.clock.fixed_start = at(1995, 3, 7, 23, 59, 58);
    Machine m(cfg);
    MachineScope scope(m);
    int chained = 0;
    const FarPtr bios_tick = m.vectors().get(0x1C);
    // Counts the ticks and hands them on to the BIOS handler. It is put in before the hooks, so
    // the count shows whether the clock hook passes ticks on.
    m.vectors().set(0x1C, m.vectors().add_code(seg::program, [&](Regs& r) {
        ++chained;
        m.call_far(bios_tick, r);
    }));
    state::program.console.hook_mode = '3';
    install_hooks();
    m.pass_ticks(1);
    EXPECT_EQ(read_clock(m, 40, 59, 1, false), "1995-03-07  23:59:58");
    EXPECT_EQ(chained, 1);

    // Within the same second nothing is drawn.
    scribble(m, 40, 59, 1);
    // Two ticks are about 0.11 s, so the time is still 23:59:58.
    m.pass_ticks(1);
    EXPECT_EQ(read_clock(m, 40, 59, 1, false), "????????????????????");

    // A new second redraws the time; the date only if the day changed.
    m.pass_ticks(18);  // 20 ticks: 1.1 s
    EXPECT_EQ(read_clock(m, 52, 59, 1, false), "23:59:59");
    // The date cells still hold the solid pattern from above, so drawing the same date again would
    // be noticed.
    EXPECT_EQ(read_clock(m, 40, 49, 1, false), "??????????");
    // That makes 39 ticks, about 2.1 s after 23:59:58. Midnight has passed, so the date is due
    // together with the time.
    m.pass_ticks(19);
    EXPECT_EQ(read_clock(m, 40, 59, 1, false), "1995-03-08  00:00:00");
    // 1 + 1 + 18 + 19 ticks: those on which the clock drew nothing were passed on too.
    EXPECT_EQ(chained, 39);

    // A new install draws everything at the first tick.
    remove_hooks();
    scribble(m, 40, 59, 1);
    // The next tick is the 40th, about 2.2 s after the start and in the same second as the last
    // drawing. The clock appears only if installing forgets what was drawn before.
    install_hooks();
    m.pass_ticks(1);
    EXPECT_EQ(read_clock(m, 40, 59, 1, false), "1995-03-08  00:00:00");
    remove_hooks();
}

TEST_F(InterruptHooks, ClockGlyphsHaveTheirTellingRows) {
    const auto& g = clock_glyphs();
    EXPECT_EQ(g[0], (ClockGlyph{0, 0, 0x3C, 0x42, 0x42, 0x42, 0x42, 0, 0x42, 0x42, 0x42, 0x42, 0x3C, 0, 0, 0}));
    EXPECT_EQ(g[13], (ClockGlyph{0, 0, 0x3C, 0x66, 0x66, 0x66, 0x66, 0, 0x66, 0x66, 0x66, 0x66, 0x3C, 0, 0, 0}));
    // clock_colon, clock_dash and clock_blank count within one cut; 13 is added to reach the thick
    // one.
    EXPECT_EQ(g[clock_colon], (ClockGlyph{0, 0, 0, 0, 0x10, 0x10, 0, 0, 0, 0, 0x10, 0x10, 0, 0, 0, 0}));
    EXPECT_EQ(g[13 + clock_dash], (ClockGlyph{0, 0, 0, 0, 0, 0, 0, 0xFE, 0xFE, 0, 0, 0, 0, 0, 0, 0}));
    EXPECT_EQ(g[clock_blank], ClockGlyph{});
    EXPECT_EQ(g[13 + clock_blank], ClockGlyph{});
    // Every glyph of a cut differs from every other, so the clock reads back.
    for (int cut = 0; cut < 2; ++cut)
        for (int i = 0; i < 13; ++i)
            for (int j = i + 1; j < 13; ++j) EXPECT_NE(g[static_cast<std::size_t>(cut * 13 + i)], g[static_cast<std::size_t>(cut * 13 + j)]) << i << " " << j;
    // The segments stay on their lines: nothing outside scan lines 2-12.
    for (const ClockGlyph& each : g)
        for (int line : {0, 1, 13, 14, 15}) EXPECT_EQ(each[static_cast<std::size_t>(line)], 0);
}

// The record of installed hooks is global while the vectors belong to a machine, so the record
// must not be taken as valid for a different machine.
TEST_F(InterruptHooks, AFreshMachineGetsItsOwnHooks) {
    // A run that ended without removing its hooks (its machine is gone).
    {
        Machine first;
        MachineScope scope(first);
        state::program.console.hook_mode = '3';
        install_hooks();
    }
    Machine m;
    MachineScope scope(m);
    // If the first run's hooks still counted as installed, the install below would do nothing, and
    // removal would put back vectors of a machine that is gone.
    EXPECT_FALSE(hooks_installed());
    const auto system = hooked_vectors(m);
    // The mode differs from the first run's '3' on purpose, so that an old setting would show up
    // at vector 16h.
    state::program.console.hook_mode = '0';
    install_hooks();
    EXPECT_TRUE(hooks_installed());
    EXPECT_NE(m.vectors().get(0x1B), system[0]);
    EXPECT_EQ(m.vectors().get(0x16), system[2]) << "this install's own mode counts";
    remove_hooks();
    EXPECT_EQ(hooked_vectors(m), system);
}
