/*
 * Checks how keys are read and how resident input methods are found, switched and put away, using
 * an emulated keyboard. Keys are pushed before a call, or LaterKeys supplies them when the program
 * waits; get_key() returns zeros at once if the buffer is empty. The input method functions share
 * the global console state: detect_input_method() records the kind, and switching on and off
 * depends on it, so detection comes first. An idle get_key() also puts the bottom row back when
 * ime_row_saved is set.
 */
#include <gtest/gtest.h>

#include <deque>
#include <functional>
#include <vector>

#include "console/interrupt_hooks.hpp"
#include "console/keyboard_input.hpp"
#include "machine/dos/residents.hpp"
#include "machine/pc/front_end.hpp"
#include "machine/pc/keyboard.hpp"
#include "machine/pc/machine.hpp"
#include "state/program_state.hpp"

using namespace machine;
using namespace console;

namespace {

// Keys the "person" presses once the program waits, one per wait.
class LaterKeys : public FrontEnd {
public:
    std::deque<KeyStroke> keys;
    void wait_for_input(Machine& m, bool must_get_key) override {
        // Once the keys run out the exception ends the run, where a real program would wait
        // without end. must_get_key is not looked at: a key is supplied either way.
        if (keys.empty()) throw ScriptExhausted{};
        m.keyboard().push(keys.front());
        keys.pop_front();
    }
};

// The program's state lives in globals; every test starts from the same.
class KeyboardInput : public ::testing::Test {
protected:
    void SetUp() override {
        state::program.console.input_method_kind = InputMethodKind::none;
        state::program.console.input_method_state = '0';
        state::program.console.ime_row_saved = '0';
    }
};

MachineConfig with(std::function<void(ResidentConfig&)> set) {
    MachineConfig cfg;
    set(cfg.residents);
    return cfg;
}

void fill_bottom_row(Machine& m, std::uint8_t seed) {
    auto vram = m.video_memory();
    for (int line = 0; line < 16; ++line)
        for (int col = 0; col < 80; ++col) {
            const int y = 384 + line;
            vram[0x2000 * (y % 4) + 0x50 * (y / 4) + col] = static_cast<std::uint8_t>(seed + line * 7 + col);
        }
}

// Collects the 80 x 16 bytes in the same order as fill_bottom_row() writes them, so that two
// pictures can be compared with ==.
std::vector<std::uint8_t> bottom_row_pixels(Machine& m) {
    std::vector<std::uint8_t> v;
    auto vram = m.video_memory();
    for (int line = 0; line < 16; ++line)
        for (int col = 0; col < 80; ++col) {
            const int y = 384 + line;
            v.push_back(vram[0x2000 * (y % 4) + 0x50 * (y / 4) + col]);
        }
    return v;
}

}  // namespace

TEST_F(KeyboardInput, NoKeyWaitingGivesZerosAtOnce) {
    Machine m;  // no front end: any wait would end the run
    MachineScope scope(m);
    // Starts from non-zero values, so the zeros have to come from get_key().
    std::uint8_t ch = 0xAA, sc = 0xBB;
    get_key(ch, sc);
    EXPECT_EQ(ch, 0);
    EXPECT_EQ(sc, 0);
}

TEST_F(KeyboardInput, KeyAndShiftFlagsReadTogether) {
    Machine m;
    MachineScope scope(m);
    m.keyboard().push({0x05, scan::e, shift_bits::ctrl});
    m.keyboard().push({'\r', scan::enter, 0});
    std::uint8_t ch = 0, sc = 0;
    get_key(ch, sc);
    EXPECT_EQ(sc, 0x12);
    EXPECT_EQ(ch, 0x05);
    // Enter is already in the buffer without Ctrl, yet the state shows Ctrl: the flags belong to
    // the key just read and not to the last one pushed.
    EXPECT_EQ(get_shift_state() & shift::ctrl, shift::ctrl);
    get_key(ch, sc);
    EXPECT_EQ(sc, scan::enter);
    EXPECT_EQ(get_shift_state() & shift::ctrl, 0);
}

// Up to five waiting keys are kept and the first is returned. From six on the buffer is emptied
// and get_key() waits for a fresh key instead of returning zeros.
TEST_F(KeyboardInput, TooMuchTypeAheadIsThrownAway) {
    struct Case {
        int waiting;
        bool flushed;
    };
    for (const Case c : {Case{1, false}, Case{5, false}, Case{6, true}, Case{9, true}}) {
        Machine m;
        MachineScope scope(m);
        LaterKeys later;
        // This key is pushed only if the program waits, so a 'z' in the result proves that the
        // waiting keys were dropped.
        later.keys.push_back({'z', 0x2C, 0});
        m.set_front_end(&later);
        for (int i = 0; i < c.waiting; ++i) m.keyboard().push({static_cast<std::uint8_t>('a' + i), static_cast<std::uint8_t>(0x1E + i), 0});
        std::uint8_t ch = 0, sc = 0;
        get_key(ch, sc);
        if (c.flushed) {
            EXPECT_EQ(ch, 'z') << c.waiting << " waiting: the next key pressed";
            EXPECT_EQ(m.keyboard().pending(), 0u) << c.waiting;
        } else {
            EXPECT_EQ(ch, 'a') << c.waiting << " waiting: the first of them";
            EXPECT_EQ(m.keyboard().pending(), static_cast<std::size_t>(c.waiting - 1)) << c.waiting;
        }
    }
}

TEST_F(KeyboardInput, DiscardKeyWaitsForOneKeyAndDropsIt) {
    Machine m;
    MachineScope scope(m);
    LaterKeys later;
    // Two keys are on offer, so that taking one too many would show in what is left.
    later.keys = {{'q', 0x10, 0}, {'w', 0x11, 0}};
    m.set_front_end(&later);
    discard_key();
    std::uint8_t ch = 0, sc = 0;
    // get_key() does not wait on an empty buffer, so the second key stays with the front end.
    get_key(ch, sc);
    EXPECT_EQ(ch, 0) << "the pressed key was dropped, nothing else waits";
    EXPECT_EQ(later.keys.size(), 1u);
}

TEST_F(KeyboardInput, DetectionOrderAndItsCalls) {
    const auto atok = [](ResidentConfig& c) { c.atok = true; };
    const auto mttk = [](ResidentConfig& c) { c.mttk = true; };
    const auto aisoft = [](ResidentConfig& c) { c.aisoft = true; };
    struct Case {
        const char* what;
        std::function<void(ResidentConfig&)> load;
        std::uint8_t aisoft_pending;
        InputMethodKind kind;
        std::vector<InputMethodCall> calls;
    };
    // ATOK is looked for first, then MTTK, then A.I.Soft, and the search stops at the first one
    // found: with two loaded, only the winner's call is logged. A.I.Soft gets a second call, with
    // AX=0000h, if it has something pending.
    const Case cases[] = {
        {"none", [](ResidentConfig&) {}, 0, InputMethodKind::none, {}},
        {"ATOK", atok, 0, InputMethodKind::atok, {{InputMethod::atok, 0x0B00, 0}}},
        {"MTTK", mttk, 0, InputMethodKind::mttk, {{InputMethod::mttk, 0x0000, 0}}},
        {"A.I.Soft idle", aisoft, 0, InputMethodKind::aisoft, {{InputMethod::aisoft, 0x4200, 0}}},
        {"A.I.Soft busy", aisoft, 1, InputMethodKind::aisoft, {{InputMethod::aisoft, 0x4200, 0}, {InputMethod::aisoft, 0x0000, 0}}},
        {"ATOK and A.I.Soft", [](ResidentConfig& c) { c.atok = c.aisoft = true; }, 0, InputMethodKind::atok, {{InputMethod::atok, 0x0B00, 0}}},
        {"MTTK and A.I.Soft", [](ResidentConfig& c) { c.mttk = c.aisoft = true; }, 0, InputMethodKind::mttk, {{InputMethod::mttk, 0x0000, 0}}},
        {"ATOK and MTTK", [](ResidentConfig& c) { c.atok = c.mttk = true; }, 0, InputMethodKind::atok, {{InputMethod::atok, 0x0B00, 0}}},
    };
    for (const Case& c : cases) {
        Machine m(with(c.load));
        MachineScope scope(m);
        m.residents().set_aisoft_pending(c.aisoft_pending);
        detect_input_method();
        EXPECT_EQ(state::program.console.input_method_kind, c.kind) << c.what;
        // The whole log is compared, so an extra call or a different order fails as well.
        EXPECT_EQ(m.residents().input_method_calls(), c.calls) << c.what;
    }
}

TEST_F(KeyboardInput, OnAndOffCallTheRecognisedKind) {
    struct Case {
        const char* what;
        std::function<void(ResidentConfig&)> load;
        InputMethod kind;
        InputMethodCall on, off;
    };
    // A.I.Soft uses one function for both directions and tells them apart by AL. The others have
    // separate function numbers, and MTTK's off call is the only one here with a non-zero last
    // value.
    const Case cases[] = {
        {"ATOK", [](ResidentConfig& c) { c.atok = true; }, InputMethod::atok, {InputMethod::atok, 0x1200, 0}, {InputMethod::atok, 0x1100, 0}},
        {"MTTK", [](ResidentConfig& c) { c.mttk = true; }, InputMethod::mttk, {InputMethod::mttk, 0x0200, 0}, {InputMethod::mttk, 0x0100, 0x0001}},
        {"A.I.Soft", [](ResidentConfig& c) { c.aisoft = true; }, InputMethod::aisoft, {InputMethod::aisoft, 0x5300, 0}, {InputMethod::aisoft, 0x5301, 0}},
    };
    for (const Case& c : cases) {
        Machine m(with(c.load));
        MachineScope scope(m);
        detect_input_method();
        // Drops the calls made by detection, so that the log ends up holding exactly the on call
        // followed by the off call.
        m.residents().clear_input_method_calls();
        input_method_on();
        EXPECT_TRUE(m.residents().input_method_on(c.kind)) << c.what;
        EXPECT_EQ(state::program.console.input_method_state, '1') << c.what;
        input_method_off();
        EXPECT_FALSE(m.residents().input_method_on(c.kind)) << c.what;
        EXPECT_EQ(state::program.console.input_method_state, '0') << c.what;
        EXPECT_EQ(m.residents().input_method_calls(), (std::vector<InputMethodCall>{c.on, c.off})) << c.what;
    }
}

TEST_F(KeyboardInput, WithoutInputMethodNoInterruptIsCalled) {
    Machine m;
    MachineScope scope(m);
    int calls = 0;
    // The counters are in place before detection, so even the search for an input method has to
    // manage without calling either interrupt.
    for (std::uint8_t v : {std::uint8_t{0x6F}, std::uint8_t{0x6C}})
        m.vectors().set(v, m.vectors().add_code(seg::program, [&](Regs&) { ++calls; }));
    detect_input_method();
    input_method_on();
    input_method_off();
    EXPECT_EQ(state::program.console.input_method_kind, InputMethodKind::none);
    EXPECT_EQ(calls, 0);
    EXPECT_EQ(state::program.console.input_method_state, '0');
}

TEST_F(KeyboardInput, ARemovedInputMethodIsNoticedAtTheNextDetection) {
    MachineConfig cfg;
    cfg.residents.atok = true;
    Machine m(cfg);
    MachineScope scope(m);
    detect_input_method();
    EXPECT_EQ(state::program.console.input_method_kind, InputMethodKind::atok);
    // Turning the vector away is enough to make ATOK disappear, although it is still configured.
    // Detection has to look at the vector again and not trust the kind recorded earlier.
    m.vectors().set(0x6F, FarPtr{seg::bios, 0x0000});
    detect_input_method();
    EXPECT_EQ(state::program.console.input_method_kind, InputMethodKind::none);
}

TEST_F(KeyboardInput, FirstIdlePollAfterTheUserCalledTheInputMethodPutsTheRowBack) {
    MachineConfig cfg;
    cfg.residents.mttk = true;
    Machine m(cfg);
    MachineScope scope(m);
    fill_bottom_row(m, 3);
    const auto row = bottom_row_pixels(m);
    // What the keyboard hook does when the user calls the input method up.
    save_bottom_row();
    // The flag tells get_key() that a saved row is waiting, so it is set after the pixels are
    // stored and before the row is drawn over.
    state::program.console.ime_row_saved = '1';
    // Set in the resident directly, as when the user called it up: the program's own record still
    // says off.
    m.residents().set_input_method_on(InputMethod::mttk, true);
    fill_bottom_row(m, 100);  // the input method's own line

    // A key still waiting leaves everything as it is.
    m.keyboard().push({'a', 0x1E, 0});
    std::uint8_t ch = 0, sc = 0;
    get_key(ch, sc);
    EXPECT_EQ(ch, 'a');
    EXPECT_EQ(state::program.console.ime_row_saved, '1');
    EXPECT_NE(bottom_row_pixels(m), row);

    // No key is waiting now, so this poll puts the row back, clears the flag and switches the
    // input method off.
    get_key(ch, sc);
    EXPECT_EQ(sc, 0);
    EXPECT_EQ(state::program.console.ime_row_saved, '0');
    EXPECT_EQ(bottom_row_pixels(m), row);
    // The fixture set the kind to none and the test never calls detection itself, so the poll must
    // have found MTTK in order to switch it off.
    EXPECT_EQ(state::program.console.input_method_kind, InputMethodKind::mttk);
    EXPECT_FALSE(m.residents().input_method_on(InputMethod::mttk));

    // Nothing pending: the next idle poll leaves the row alone.
    fill_bottom_row(m, 50);
    const auto drawn = bottom_row_pixels(m);
    get_key(ch, sc);
    EXPECT_EQ(bottom_row_pixels(m), drawn);
}

TEST_F(KeyboardInput, BiosFunctionsF0AndF2ReachTheKeyboardBios) {
    Machine m;
    MachineScope scope(m);
    std::vector<std::uint16_t> seen;
    const FarPtr bios = m.vectors().get(0x16);
    // Sits in front of the BIOS handler, notes AX and BX as they arrive and passes the call on, so
    // each call adds two entries.
    m.vectors().set(0x16, m.vectors().add_code(seg::program, [&](Regs& r) {
        seen.push_back(r.ax);
        seen.push_back(r.bx);
        m.call_far(bios, r);
    }));
    keyboard_bios_f0();
    keyboard_bios_f2();
    // Stops the test here if a call is missing, because the checks below index the list directly.
    ASSERT_EQ(seen.size(), 4u);
    // For the first call only AH and BL are laid down; for the second the whole of AX is, and its
    // BX is not checked.
    EXPECT_EQ(seen[0] >> 8, 0xF0);
    EXPECT_EQ(seen[1] & 0xFF, 0x01);
    EXPECT_EQ(seen[2], 0xF200);
}
