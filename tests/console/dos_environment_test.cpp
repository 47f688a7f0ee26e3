/*
 * Runs the console layer's DOS calls against an emulated PC and checks what they leave in memory,
 * in the interrupt vectors and in their return values. The tests that need a machine build one for
 * a chosen DOS version or resident program, then open a MachineScope on it. The console functions
 * take no machine argument, so the scope has to be open before they are called. Effects are read
 * back through the machine's memory and vectors or by a direct int86. The file name and E5 tests
 * work on plain character buffers instead.
 */
#include <gtest/gtest.h>

#include <cstring>
#include <string>
#include <vector>

#include "console/dos_environment.hpp"
#include "machine/dos/residents.hpp"
#include "machine/pc/machine.hpp"

using namespace machine;
using namespace console;

namespace {

MachineConfig dos_version(unsigned char major, unsigned char minor) {
    MachineConfig cfg;
    cfg.dos.major = major;
    cfg.dos.minor = minor;
    return cfg;
}

// INT 21h with AX=6300h returns the address of the DBCS lead byte table in DS:SI. On a DOS without
// that call the registers need not point at a table, so the caller checks the address before it
// writes there.
FarPtr lead_byte_table(Machine& m) {
    Regs r;
    r.ax = 0x6300;
    m.int86(0x21, r);
    return {r.ds, r.si};
}

// Returns a copy, so that a state taken before a call can be compared with the one after it.
std::vector<std::uint8_t> bytes_at(Machine& m, FarPtr at, int n) {
    std::vector<std::uint8_t> v;
    for (int i = 0; i < n; ++i) v.push_back(m.memory().peek(at + static_cast<std::uint16_t>(i)));
    return v;
}

MachineConfig with_monitor() {
    MachineConfig cfg;
    cfg.residents.directory_monitor = true;
    return cfg;
}

}  // namespace

TEST(DosEnvironment, DbcsModeWritesTheLeadByteTableFromDos4On) {
    struct Case {
        unsigned char major, minor;
        bool table_written;
    };
    // DOS 3.30 stands for the versions where the table must be left alone; 4.0 is the first one
    // where it must be written.
    const Case cases[] = {{3, 30, false}, {4, 0, true}, {5, 0, true}, {6, 22, true}};
    const std::vector<std::uint8_t> dbcs_table = {0x81, 0x9F, 0xE0, 0xFC, 0x00, 0x00};
    for (const Case& c : cases) {
        Machine m(dos_version(c.major, c.minor));
        MachineScope scope(m);
        const FarPtr table = lead_byte_table(m);
        // The first 400h bytes of memory are the interrupt vectors. A table address down there is
        // refused, because poking the marks would destroy them.
        const bool table_in_memory = !m.memory().view(table, 6).empty() && table.linear() >= 0x400;
        // The marks differ from the table bytes at the same places. On DOS 4 and later they prove
        // that the call wrote the table, and on DOS 3 that it did not.
        const std::vector<std::uint8_t> marks = {0x11, 0x22, 0x33, 0x44, 0x55, 0x66};
        if (table_in_memory)
            for (std::uint16_t i = 0; i < 6; ++i) m.memory().poke(table + i, marks[i]);
        // All 256 vectors of four bytes each, kept so that a write through a zero segment on DOS 3
        // would show up.
        const std::vector<std::uint8_t> vectors_before = bytes_at(m, {0, 0}, 0x400);

        enable_dbcs_mode();

        // This byte is expected on each of the versions; only the table depends on the DOS
        // version.
        EXPECT_EQ(m.memory().peek({0x0040, 0x00D0}), 0x41) << int(c.major);
        if (c.table_written) {
            ASSERT_TRUE(table_in_memory) << int(c.major);
            EXPECT_EQ(bytes_at(m, table, 6), dbcs_table) << int(c.major);
        } else {
            if (table_in_memory) {
                EXPECT_EQ(bytes_at(m, table, 6), marks) << int(c.major);
            }
            EXPECT_EQ(bytes_at(m, {0, 0}, 0x400), vectors_before);
        }
    }
}

TEST(DosEnvironment, MajorVersionWithAndWithoutTrueVersionCall) {
    struct Case {
        unsigned char major, minor;
    };
    for (const Case c : {Case{3, 30}, Case{3, 10}, Case{4, 1}, Case{5, 0}, Case{7, 10}}) {
        Machine m(dos_version(c.major, c.minor));
        MachineScope scope(m);
        EXPECT_EQ(dos_major_version(), c.major);
    }
    // DOS 3 does not know 3306h; the version must then come from 30h.
    Machine m(dos_version(3, 30));
    Regs r;
    r.ax = 0x3306;
    // The interrupt is raised on the machine object itself, so no MachineScope is needed here.
    m.int86(0x21, r);
    EXPECT_EQ(r.al(), 0xFF);
}

// The signature is looked for in the segment that vector 21h points to. The test spoils first one
// signature byte, then the segment, then the offset alone, and puts the earlier state back in
// between so that each answer has a single cause.
TEST(DosEnvironment, QrvwuSignatureFollowsTheDosVector) {
    {
        Machine m;
        MachineScope scope(m);
        EXPECT_EQ(qrvwu_present(), 0);
    }
    MachineConfig cfg;
    cfg.residents.qrvwu = true;
    Machine m(cfg);
    MachineScope scope(m);
    EXPECT_EQ(qrvwu_present(), 1);
    // One byte off and it is not the signature.
    const FarPtr at{m.vectors().get(0x21).seg, 0x0157};
    m.memory().poke(at, 'V');
    EXPECT_EQ(qrvwu_present(), 0);
    m.memory().poke(at, 'U');
    // Pointing INT 21h elsewhere loses it.
    const FarPtr qrvwu = m.vectors().get(0x21);
    // The signature still stands in memory at its old segment, so a 0 here shows that the vector
    // is followed and memory is not searched.
    m.vectors().set(0x21, {0x0070, 0x0153});
    EXPECT_EQ(qrvwu_present(), 0);
    m.vectors().set(0x21, {qrvwu.seg, 0x0000});
    EXPECT_EQ(qrvwu_present(), 1) << "only the segment counts";
}

TEST(DosEnvironment, MonitorDriveChangedOnceAndOnlyWhileRecording) {
    Machine m(with_monitor());
    MachineScope scope(m);
    // Byte 4 of the block is the recording switch, and the flag of drive d lies at 5 + d: drive 4
    // is checked at block + 9 and drive 5 at block + 10.
    const FarPtr block = m.vectors().get(0xEB);

    m.residents().note_directory_change(3);
    // Asking about drive 2 must not use up the flag of drive 3, which the next check needs.
    EXPECT_EQ(monitor_drive_changed(2), 0);
    EXPECT_EQ(monitor_drive_changed(3), 1);
    EXPECT_EQ(monitor_drive_changed(3), 0) << "the flag was cleared";

    m.residents().note_directory_change(4);
    // The change on drive 4 was noted while recording was still on. Switching off must hide that
    // flag without clearing it, since the end of the test reads it again.
    monitor_set_recording(0);
    EXPECT_EQ(m.memory().peek(block + 4), 0x00);
    EXPECT_EQ(monitor_drive_changed(4), 0);
    EXPECT_NE(m.memory().peek(block + 9), 0) << "left set while recording is off";
    m.residents().note_directory_change(5);
    EXPECT_EQ(m.memory().peek(block + 10), 0) << "no change recorded while off";

    // Switching on writes FFh whatever the byte held; any non-zero counts as on.
    m.memory().poke(block + 4, 0x01);
    monitor_set_recording(1);
    EXPECT_EQ(m.memory().peek(block + 4), 0xFF);
    m.memory().poke(block + 4, 0x01);
    EXPECT_EQ(monitor_drive_changed(4), 1);
}

TEST(DosEnvironment, NoMonitorBlockMeansNothingChangesAndNothingIsWritten) {
    Machine m;
    MachineScope scope(m);
    const FarPtr behind = m.vectors().get(0xEB);
    // 20h bytes cover the switch at 4 and the drive flags up to drive 26 at offset 31, so a write
    // made without checking for the block would show.
    const auto before = bytes_at(m, behind, 0x20);
    monitor_set_recording(1);
    EXPECT_EQ(bytes_at(m, behind, 0x20), before);
    for (int d : {0, 2, 25}) EXPECT_EQ(monitor_drive_changed(d), 0);

    // A block without the signature is not the monitor's.
    Machine other(with_monitor());
    // The later scope takes over from the first, so the console calls below act on the second
    // machine.
    MachineScope other_scope(other);
    const FarPtr block = other.vectors().get(0xEB);
    other.residents().note_directory_change(2);
    // The switch and the flag of drive 2 stay set, so the 0 that follows can only come from the
    // failed signature check.
    other.memory().poke(block, 'X');
    EXPECT_EQ(monitor_drive_changed(2), 0);
    monitor_set_recording(0);
    EXPECT_EQ(other.memory().peek(block + 4), 0xFF);
}

// The part after the last backslash is replaced; a colon ends the kept part only where there is no
// backslash. In "C:*.*" the kept part is "C:", which gives "C:SUB". Double-byte characters have to
// be stepped over whole, or their second byte would be taken for a backslash.
TEST(DosEnvironment, ReplaceFileName) {
    struct Case {
        const char* path;
        const char* name;
        const char* expected;
    };
    const Case cases[] = {
        {"C:\\WORK\\*.*", "A.LZH", "C:\\WORK\\A.LZH"},
        {"C:\\*.*", "SUB", "C:\\SUB"},
        {"C:*.*", "SUB", "C:SUB"},
        {"*.*", "SUB", "SUB"},
        {"OLDNAME.TXT", "NEW", "NEW"},
        {"C:\\WORK\\", "X", "C:\\WORK\\X"},
        {"", "X", "X"},
        // \x95\x5C is one character whose second byte is 5Ch: no separator there.
        {"C:\\DIR\\\x95\x5C", "X", "C:\\DIR\\X"},
        {"C:\\\x95\x5C\\*.*", "X", "C:\\\x95\x5C\\X"},
        {"C:\x95\x5C*.*", "X", "C:X"},
        // A colon after the last backslash does not count.
        {"C:\\A\\B:C", "X", "C:\\A\\X"},
    };
    for (const Case& c : cases) {
        char path[80] = {};
        std::strcpy(path, c.path);
        // Fills the rest of the buffer with non-zero bytes, so that a forgotten terminator shows.
        // With the empty path, writing "X" covers the old zero and a new one has to follow it.
        std::memset(path + std::strlen(path) + 1, '#', sizeof path - std::strlen(path) - 1);
        replace_file_name(path, c.name);
        EXPECT_STREQ(path, c.expected) << c.path;
    }
}

TEST(DosEnvironment, ReplaceFileNameStaysInsideItsBuffer) {
    char buffer[12];
    std::memset(buffer, '#', sizeof buffer);
    std::strcpy(buffer, "C:\\D\\*.*");
    // Ten bytes are offered: five for "C:\D\", four for "LONG" and one for the terminator. The
    // last two bytes of the buffer are guards outside the span.
    replace_file_name(std::span<char>(buffer, 10), "LONGNAME.TXT");
    EXPECT_STREQ(buffer, "C:\\D\\LONG");
    EXPECT_EQ(buffer[10], '#');
    EXPECT_EQ(buffer[11], '#');
}

TEST(DosEnvironment, RepairE5ChangesEvery05Byte) {
    // The literal is split because A, B and C are hex digits and would otherwise be read as part
    // of the \x escape.
    char name[16] = "\x05" "AB\x05" "C\\\x05";
    repair_e5(name);
    EXPECT_STREQ(name, "\xE5" "AB\xE5" "C\\\xE5");
    char after_end[8] = {'A', '\0', '\x05', 0};
    repair_e5(after_end);
    EXPECT_EQ(after_end[2], '\x05') << "nothing past the terminating zero";
}

TEST(DosEnvironment, CtrlBreakStateIsKeptSwitchedOffAndPutBack) {
    for (std::uint8_t start : {0, 1}) {
        Machine m;
        MachineScope scope(m);
        // AX=3301h sets the Ctrl-Break check from DL. Starting from both 0 and 1 shows that the
        // kept value is put back and not a fixed one.
        Regs r;
        r.ax = 0x3301;
        r.set_dl(start);
        m.int86(0x21, r);

        const std::uint16_t kept = get_break_state();
        EXPECT_EQ(kept, start);
        break_checking_off();
        EXPECT_EQ(get_break_state(), 0);
        restore_break_state(kept);
        EXPECT_EQ(get_break_state(), start);
    }
}
