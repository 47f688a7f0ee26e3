/*
 * Checks the resident programs a machine can be set to load: the marks they leave in memory, their
 * answers to interrupts, and the directory changes the monitor records. Most tests fill a
 * ResidentConfig, build a Machine from it and then act as a program would, through the vector
 * table, int86 and memory, with Residents showing the state behind the answers. Where two handlers
 * share a vector, as on INT 6Fh or in front of DOS on INT 21h, the tests also fix which one is
 * seen and that calls still reach the other.
 */
#include <gtest/gtest.h>

#include <functional>
#include <string>

#include "machine/dos/dos.hpp"
#include "machine/dos/residents.hpp"
#include "machine/pc/machine.hpp"

using namespace machine;

namespace {

std::string read_bytes(Machine& m, FarPtr at, int n) {
    // Takes exactly n bytes and does not stop at a zero, so a place that holds no signature still
    // gives a string of full length to compare.
    std::string s;
    for (int i = 0; i < n; ++i) s += static_cast<char>(m.memory().peek(at + static_cast<std::uint16_t>(i)));
    return s;
}

// Each signature read the way the program finds it: through the vector table.
struct Signature {
    const char* name;
    std::function<std::string(Machine&)> read;
    const char* expected;
};

// The names here tie each entry to the one in `residents`. Places are worked out from the current
// vector on every read: some are the handler's address plus a distance, others a fixed offset in
// the handler's segment, so a handler put in front changes what is found.
const Signature signatures[] = {
    {"qrvwu", [](Machine& m) { return read_bytes(m, {m.vectors().get(0x21).seg, 0x0153}, 5); }, "QRVWU"},
    {"atok", [](Machine& m) { return read_bytes(m, m.vectors().get(0x6F) + 3, 4); }, "ATOK"},
    {"mttk", [](Machine& m) { return read_bytes(m, {m.vectors().get(0x6F).seg, 0x12}, 4); }, "MTTK"},
    {"aisoft", [](Machine& m) { return read_bytes(m, {m.vectors().get(0x6C).seg, 0x12}, 8); }, "A.I.Soft"},
    {"monitor", [](Machine& m) { return read_bytes(m, m.vectors().get(0xEB), 4); }, "KIVO"},
    {"ems", [](Machine& m) { return read_bytes(m, {m.vectors().get(0x67).seg, 0x0A}, 8); }, "EMMXXXX0"},
};

struct Configured {
    const char* name;
    std::function<void(ResidentConfig&)> set;
};

// One setter for each signature above. EMS is asked for by a page count and not by a flag.
const Configured residents[] = {
    {"qrvwu", [](ResidentConfig& c) { c.qrvwu = true; }},
    {"atok", [](ResidentConfig& c) { c.atok = true; }},
    {"mttk", [](ResidentConfig& c) { c.mttk = true; }},
    {"aisoft", [](ResidentConfig& c) { c.aisoft = true; }},
    {"monitor", [](ResidentConfig& c) { c.directory_monitor = true; }},
    {"ems", [](ResidentConfig& c) { c.ems_free_pages = 4; }},
};

MachineConfig with(std::function<void(ResidentConfig&)> set) {
    MachineConfig cfg;
    set(cfg.residents);
    return cfg;
}

// Issues one interrupt with only AX and CX filled in and hands back the registers as the handler
// left them, so a caller can read an answer such as AL.
Regs call(Machine& m, std::uint8_t number, std::uint16_t ax, std::uint16_t cx = 0) {
    Regs r;
    r.ax = ax;
    r.cx = cx;
    m.int86(number, r);
    return r;
}

}  // namespace

TEST(ResidentSignatures, EachStandsWhereTheProgramLooksOnlyWhenConfigured) {
    {
        Machine bare;
        for (const Signature& s : signatures) EXPECT_NE(s.read(bare), s.expected) << s.name << " on a bare machine";
    }
    for (const Configured& r : residents) {
        Machine m(with(r.set));
        for (const Signature& s : signatures) {
            // A resident whose name matched no signature would only be tested for absence, so a
            // new one needs an entry in both tables under the same name.
            const bool own = std::string(s.name) == r.name;
            if (own)
                EXPECT_EQ(s.read(m), s.expected) << s.name;
            else
                EXPECT_NE(s.read(m), s.expected) << s.name << " with only " << r.name << " loaded";
        }
    }
}

TEST(ResidentSignatures, AllTogetherKeepTheirOwnPlaces) {
    MachineConfig cfg;
    // The setters add to one config, so all the residents are loaded into the same machine.
    for (const Configured& r : residents) r.set(cfg.residents);
    Machine m(cfg);
    for (const Signature& s : signatures) {
        // Two kinds on INT 6Fh: only the one in front can be seen through the vector.
        if (std::string(s.name) == "mttk")
            EXPECT_NE(s.read(m), s.expected);
        else
            EXPECT_EQ(s.read(m), s.expected) << s.name;
    }
}

TEST(Qrvwu, StandsInFrontOfDosAndPassesEveryCallOn) {
    Machine plain;
    // Taken from a machine without the resident, because in the second machine the vector no
    // longer shows where DOS's entry is. This relies on both machines placing that entry at the
    // same address.
    const FarPtr dos_entry = plain.vectors().get(0x21);

    MachineConfig cfg;
    cfg.residents.qrvwu = true;
    Machine m(cfg);
    ASSERT_NE(m.vectors().get(0x21).seg, dos_entry.seg);

    // Whatever runs at DOS's entry must see the call as it came and answer it.
    std::vector<std::uint16_t> seen;
    m.vectors().add_code_at(dos_entry, [&](Regs& r) {
        seen.push_back(r.ax);
        seen.push_back(r.dx);
        r.bx = 0x1234;
        r.carry = true;
    });
    Regs r;
    r.ax = 0x3906;
    r.dx = 0x0042;
    m.int86(0x21, r);
    // The exact match also proves that DOS was reached once: a call passed on twice would leave
    // four values here.
    EXPECT_EQ(seen, (std::vector<std::uint16_t>{0x3906, 0x0042}));
    EXPECT_EQ(r.bx, 0x1234);
    EXPECT_TRUE(r.carry);
}

TEST(InputMethods, EachKindAnswersItsOwnCalls) {
    struct Case {
        const char* what;
        std::function<void(ResidentConfig&)> load;
        InputMethod kind;
        std::uint8_t vector;
        std::uint16_t ax, cx;
        // The state set before the call and the state wanted after it. Equal values mean the call
        // must leave the state alone, as with MTTK's AX=0100h, which switches off when CX is 0001h
        // but not when it is 0.
        bool on_before, on_after;
    };
    const auto atok = [](ResidentConfig& c) { c.atok = true; };
    const auto mttk = [](ResidentConfig& c) { c.mttk = true; };
    const auto aisoft = [](ResidentConfig& c) { c.aisoft = true; };
    const Case cases[] = {
        {"ATOK on", atok, InputMethod::atok, 0x6F, 0x1200, 0, false, true},
        {"ATOK off", atok, InputMethod::atok, 0x6F, 0x1100, 0, true, false},
        {"ATOK detection call", atok, InputMethod::atok, 0x6F, 0x0B00, 0, true, true},
        {"MTTK on", mttk, InputMethod::mttk, 0x6F, 0x0200, 0, false, true},
        {"MTTK off", mttk, InputMethod::mttk, 0x6F, 0x0100, 0x0001, true, false},
        {"MTTK 01h without CL=01h", mttk, InputMethod::mttk, 0x6F, 0x0100, 0x0000, true, true},
        {"MTTK detection call", mttk, InputMethod::mttk, 0x6F, 0x0000, 0, false, false},
        {"A.I.Soft on", aisoft, InputMethod::aisoft, 0x6C, 0x5300, 0, false, true},
        {"A.I.Soft off", aisoft, InputMethod::aisoft, 0x6C, 0x5301, 0, true, false},
        {"A.I.Soft reset", aisoft, InputMethod::aisoft, 0x6C, 0x0000, 0, true, true},
    };
    for (const Case& c : cases) {
        Machine m(with(c.load));
        m.residents().set_input_method_on(c.kind, c.on_before);
        std::vector<std::pair<InputMethod, bool>> heard;
        // Set after the starting state, so that what is heard can only come from the interrupt
        // itself.
        m.residents().set_input_method_listener([&](InputMethod k, bool on) { heard.emplace_back(k, on); });
        call(m, c.vector, c.ax, c.cx);
        EXPECT_EQ(m.residents().input_method_on(c.kind), c.on_after) << c.what;
        // Calls that change nothing are recorded too, and the record keeps AX and CX as they were
        // passed. The size must hold before the first entry is read.
        ASSERT_EQ(m.residents().input_method_calls().size(), 1u) << c.what;
        EXPECT_EQ(m.residents().input_method_calls()[0], (InputMethodCall{c.kind, c.ax, c.cx})) << c.what;
        if (c.on_before != c.on_after) {
            EXPECT_EQ(heard, (std::vector<std::pair<InputMethod, bool>>{{c.kind, c.on_after}})) << c.what;
        }
    }
}

TEST(InputMethods, AiSoftReportsPendingConversionUntilReset) {
    MachineConfig cfg;
    cfg.residents.aisoft = true;
    Machine m(cfg);
    EXPECT_EQ(call(m, 0x6C, 0x4200).al(), 0);
    m.residents().set_aisoft_pending(1);
    EXPECT_EQ(call(m, 0x6C, 0x4200).al(), 1);
    // Reset clears the pending value by itself; the test does not set it back to 0.
    call(m, 0x6C, 0x0000);
    EXPECT_EQ(call(m, 0x6C, 0x4200).al(), 0);
}

TEST(InputMethods, WithBothKindsOnVector6FhAtokStandsInFrontAndMttkStillAnswers) {
    MachineConfig cfg;
    cfg.residents.atok = true;
    cfg.residents.mttk = true;
    Machine m(cfg);
    call(m, 0x6F, 0x1200);
    // ATOK gets this call first, as it stands in front, yet the call must still switch MTTK on.
    // The later switch-off must likewise reach MTTK and leave ATOK on.
    call(m, 0x6F, 0x0200);
    EXPECT_TRUE(m.residents().input_method_on(InputMethod::atok));
    EXPECT_TRUE(m.residents().input_method_on(InputMethod::mttk));
    call(m, 0x6F, 0x0100, 0x0001);
    EXPECT_TRUE(m.residents().input_method_on(InputMethod::atok));
    EXPECT_FALSE(m.residents().input_method_on(InputMethod::mttk));
}

TEST(InputMethods, NoneLoadedMeansNoAnswerAndNoRecord) {
    Machine m;
    // The interrupts must also return normally when no input method is there to take them.
    call(m, 0x6F, 0x1200);
    call(m, 0x6C, 0x5300);
    EXPECT_TRUE(m.residents().input_method_calls().empty());
    for (InputMethod k : {InputMethod::atok, InputMethod::mttk, InputMethod::aisoft}) {
        EXPECT_FALSE(m.residents().loaded(k));
        EXPECT_FALSE(m.residents().input_method_on(k));
    }
}

TEST(DirectoryMonitor, RaisesADrivesFlagOnlyWhileRecording) {
    MachineConfig cfg;
    cfg.residents.directory_monitor = true;
    Machine m(cfg);
    // The block starts with the four signature bytes. The recording byte is at +4 and the drive
    // flags follow from +5, with A: as 0, so drive 2 has its flag at 5 + 2 = 7 and its neighbours
    // at 6 and 8.
    const FarPtr block = m.vectors().get(0xEB);
    EXPECT_EQ(m.memory().peek(block + 4), 0xFF) << "recording from the start";
    for (int d = 0; d < Residents::monitor_drives; ++d) EXPECT_EQ(m.memory().peek(block + static_cast<std::uint16_t>(5 + d)), 0);

    m.residents().note_directory_change(2);
    EXPECT_NE(m.memory().peek(block + 7), 0);
    EXPECT_EQ(m.memory().peek(block + 6), 0);
    EXPECT_EQ(m.memory().peek(block + 8), 0);

    // The program switches recording off by writing the block.
    m.memory().poke(block + 4, 0x00);
    m.residents().note_directory_change(3);
    EXPECT_EQ(m.memory().peek(block + 8), 0);
    m.memory().poke(block + 4, 0xFF);
    m.residents().note_directory_change(3);
    EXPECT_NE(m.memory().peek(block + 8), 0);

    // Drives outside A:..Z: change nothing around the block.
    const std::string before = read_bytes(m, block, 0x40);
    // Taken as an index, -1 would hit the recording byte at 5 - 1 = 4, and monitor_drives the byte
    // just past the last flag. Comparing the whole stretch catches a write to either.
    m.residents().note_directory_change(-1);
    m.residents().note_directory_change(Residents::monitor_drives);
    EXPECT_EQ(read_bytes(m, block, 0x40), before);
}

TEST(DirectoryMonitor, AbsentMonitorIgnoresChanges) {
    Machine m;
    m.residents().note_directory_change(2);
    EXPECT_FALSE(m.residents().monitor_recording());
    EXPECT_EQ(m.residents().monitor_drive_flag(2), 0);
    // Read at the fixed address, since without the monitor vector EBh does not lead to the block.
    EXPECT_EQ(m.memory().peek(addr::monitor_block + 7), 0);
}

TEST(DirectoryMonitor, DosReportsDirectoryChangesToIt) {
    MachineConfig cfg;
    cfg.residents.directory_monitor = true;
    Machine m(cfg);
    m.dos().directory_changed(3);
    EXPECT_NE(m.residents().monitor_drive_flag(3), 0);

    // A directory made and removed on the run's temporary drive T:.
    const int t_drive = 'T' - 'A';
    // Shows that the change reported for drive 3 left T: alone, so the flag seen next comes from
    // mkdir.
    ASSERT_EQ(m.residents().monitor_drive_flag(t_drive), 0);
    ASSERT_EQ(m.dos().mkdir("T:\\WATCHED"), DosError::ok);
    EXPECT_NE(m.residents().monitor_drive_flag(t_drive), 0);
    // Lowers the flag the way a program does, at 5 + 19 = 24 in the block. Without this the flag
    // left by mkdir would hide an rmdir that reported nothing.
    m.memory().poke(addr::monitor_block + static_cast<std::uint16_t>(5 + t_drive), 0);
    ASSERT_EQ(m.dos().rmdir("T:\\WATCHED"), DosError::ok);
    EXPECT_NE(m.residents().monitor_drive_flag(t_drive), 0);
}
