/*
 * Runs whole machines over temporary host directories and checks how DOS sees them: where it
 * starts, how paths translate in both directions, and how programs are found. Most tests use
 * DosMachine, which maps X: to one tree and D: to another and makes X: current; those about the
 * start directory or default drives build their own configuration. The later tests cover the
 * environment and call interrupt 21h through registers. They then read the same state through the
 * Dos, keyboard and console objects, so both ways in have to agree.
 */
#include <gtest/gtest.h>

#include <cstdlib>
#include <cstring>

#include "machine/display/sjis.hpp"
#include "machine/dos/console_device.hpp"
#include "machine/dos/dos_names.hpp"
#include "machine/dos/dos_test_support.hpp"
#include "machine/pc/keyboard.hpp"

using namespace machine;
using dos_test::DosMachine;
using dos_test::TempTree;
namespace fs = std::filesystem;

namespace {

// Unlike DosMachine, this leaves the current drive alone, so a test sees the start directory that
// the configuration alone produces.
std::unique_ptr<Machine> machine_with(std::vector<std::pair<char, std::string>> drives, std::string cwd) {
    MachineConfig cfg;
    cfg.dos.drives = std::move(drives);
    cfg.dos.host_working_directory = std::move(cwd);
    return std::make_unique<Machine>(cfg);
}

}  // namespace

// The start is chosen in steps: C: if it contains the directory, otherwise the drive mapped
// closest to it, otherwise the root of C:. In the second row both X: and Y: contain y/deep, and Y:
// wins with the shorter path Y:\DEEP. In the fourth no drive contains it, leaving C:\.
TEST(DosPaths, StartIsTheHostWorkingDirectoryOnTheDriveThatMapsIt) {
    TempTree t, home;
    t.dir("c/work");
    t.dir("y/deep");
    t.dir("other/long directory");
    struct Case {
        std::vector<std::pair<char, std::string>> drives;
        std::string cwd;
        std::string start;
    } cases[] = {
        // C: wins whenever it maps the directory, even if another drive is closer.
        {{{'C', t.str()}, {'Y', t.str() + "/y"}}, t.str() + "/y/deep", "C:\\Y\\DEEP"},
        {{{'C', t.str() + "/c"}, {'X', t.str()}, {'Y', t.str() + "/y"}}, t.str() + "/y/deep", "Y:\\DEEP"},
        {{{'C', t.str() + "/c"}, {'X', t.str()}}, t.str() + "/other/long directory",
         "X:\\OTHER\\" + dosname::alias("long directory")},
        {{{'C', t.str() + "/c"}}, t.str() + "/other", "C:\\"},
        {{{'C', t.str() + "/c"}}, t.str() + "/c/work/", "C:\\WORK"},
    };
    for (auto& c : cases) {
        // Each row gets D: over an empty tree that contains none of the start directories, so it
        // can't win the choice.
        c.drives.push_back({'D', home.str()});
        auto m = machine_with(c.drives, c.cwd);
        EXPECT_EQ(m->dos().current_path(), c.start) << c.cwd;
    }
    // The default C: is the host root, so the start is the host path itself.
    auto m = machine_with({{'D', home.str()}}, t.str() + "/c/work");
    EXPECT_EQ(m->dos().current_drive(), 'C' - 'A');
    EXPECT_EQ(m->dos().dos_to_host_path(m->dos().current_path()), t.str() + "/c/work");
}

TEST(DosPaths, HostPathsBecomeDosPaths) {
    TempTree t, home;
    t.file("c/f.txt");
    t.file("y/README.TXT");
    t.file("y/readme.txt");
    // X: covers the whole tree while C: and Y: cover parts of it, so a file under y has two
    // possible DOS paths and the closer drive has to be picked.
    auto m = machine_with({{'C', t.str() + "/c"}, {'X', t.str()}, {'Y', t.str() + "/y"}, {'D', home.str()}}, t.str() + "/y");
    Dos& dos = m->dos();
    // The path need not exist: nothing creates "other", yet it still gets a DOS path with an alias
    // for the long part. Dots are resolved before a drive is chosen, so y/../c lands on C:. A path
    // outside the mapped drives gives C:\.
    struct Case {
        std::string host;
        std::string dos;
    } cases[] = {
        {t.str() + "/c/f.txt", "C:\\F.TXT"},
        {t.str() + "/c", "C:\\"},
        {t.str() + "/y/README.TXT", "Y:\\README.TXT"},
        {t.str() + "/y/readme.txt", "Y:\\" + dosname::alias("readme.txt")},  // its name is taken
        {t.str() + "/other/new archive.lzh", "X:\\OTHER\\" + dosname::alias("new archive.lzh")},
        {t.str() + "/y/../c/./f.txt", "C:\\F.TXT"},
        {"readme.txt", "Y:\\" + dosname::alias("readme.txt")},  // relative to the host working directory
        {"/nowhere/at/all", "C:\\"},
    };
    for (const auto& c : cases) EXPECT_EQ(dos.host_to_dos_path(c.host), c.dos) << c.host;
}

TEST(DosPaths, DosPathsBecomeHostPathsAndNeverLeaveTheirDrive) {
    DosMachine dm;
    dm.tree.file("long_name.txt", "l");
    dm.tree.file("SUB/a.txt");
    Dos& dos = dm.dos();
    const std::string root = dm.tree.str();
    // Existing parts are found without regard to case and come back in the host's spelling, so sub
    // becomes SUB. Each ".." at the drive root is dropped, which turns the path to etc\passwd into
    // one below the tree. An unmapped drive or a broken character gives no path at all.
    struct Case {
        std::string dos;
        std::optional<std::string> host;
    } cases[] = {
        {"X:\\" + dosname::alias("long_name.txt"), root + "/long_name.txt"},
        {"X:\\sub\\A.TXT", root + "/SUB/a.txt"},
        {"X:\\sub\\New.Txt", root + "/SUB/New.Txt"},  // missing parts as written
        {"X:\\..\\..\\..\\etc\\passwd", root + "/etc/passwd"},
        {"X:sub", root + "/SUB"},
        {"Q:\\A", std::nullopt},
        {"X:\\AB\x81", std::nullopt},  // no host form
    };
    for (const auto& c : cases) EXPECT_EQ(dos.dos_to_host_path(c.dos), c.host) << c.dos;

    FileHandle h;
    // The same rule is tried with a real file. Creation also lowers the 8.3 name, so the host sees
    // esc.txt, whereas the translation above kept New.Txt as written.
    ASSERT_EQ(dos.create("X:\\..\\..\\ESC.TXT", 0, h), DosError::ok);
    dos.close(h);
    EXPECT_TRUE(dm.tree.exists("esc.txt"));
    EXPECT_FALSE(fs::exists(dm.tree.path().parent_path() / "esc.txt"));
    // One ".." leaves SUB and the other two have nowhere to go, so the directory ends up at the
    // root.
    ASSERT_EQ(dos.chdir("X:\\SUB\\..\\..\\.."), DosError::ok);
    std::string cwd;
    // This call numbers drives from 1 for A:, hence the added one. The root is reported as an
    // empty string, without a backslash.
    ASSERT_EQ(dos.current_directory('X' - 'A' + 1, cwd), DosError::ok);
    EXPECT_EQ(cwd, "");
}

TEST(DosPaths, CurrentDirectoryPerDrive) {
    DosMachine dm;
    dm.tree.dir("ONE/TWO");
    dm.home.dir("HOMEDIR");
    // The host directory needs a UTF-8 name whose CP932 form starts with the byte E5h, so it is
    // made by converting the two bytes.
    const auto e5 = cp932_to_utf8("\xe5\x40");
    ASSERT_TRUE(e5);
    dm.tree.dir("ONE/" + *e5);
    Dos& dos = dm.dos();
    // These are zero-based, as set_drive and current_drive use them; current_directory takes them
    // plus one, and 0 there means the current drive.
    const int x = 'X' - 'A', d = 'D' - 'A';
    ASSERT_EQ(dos.current_drive(), x);
    ASSERT_EQ(dos.chdir("one\\two"), DosError::ok);
    ASSERT_EQ(dos.chdir("D:\\homedir"), DosError::ok);
    EXPECT_EQ(dos.current_drive(), x) << "chdir on another drive keeps the current drive";
    std::string out;
    ASSERT_EQ(dos.current_directory(0, out), DosError::ok);
    // The path was typed in lower case, but the names reported are those of the directory entries.
    EXPECT_EQ(out, "ONE\\TWO");
    ASSERT_EQ(dos.current_directory(d + 1, out), DosError::ok);
    EXPECT_EQ(out, "HOMEDIR");
    ASSERT_EQ(dos.set_drive(d), DosError::ok);
    EXPECT_EQ(dos.current_path(), "D:\\HOMEDIR");
    // A relative path on another drive starts from that drive's directory.
    ASSERT_EQ(dos.chdir("X:..\\\xe5\x40"), DosError::ok);
    ASSERT_EQ(dos.current_directory(x + 1, out), DosError::ok);
    EXPECT_EQ(out, "ONE\\\x05\x40") << "DOS gives a first byte E5h as 05h";
    EXPECT_EQ(dos.current_directory('Q' - 'A' + 1, out), DosError::invalid_drive);
    // 40 lies past the 26 letters, so the number has to be checked before it is used to pick a
    // drive.
    EXPECT_EQ(dos.current_directory(40, out), DosError::invalid_drive);
}

TEST(DosPaths, DrivesByDefaultAndByOption) {
    TempTree t, z;
    MachineConfig cfg;
    // The K: entry tests two things at once: a lower-case letter is accepted, and a path that goes
    // up and back into the tree is reduced to its short form.
    cfg.dos.drives = {{'D', t.str()}, {'k', t.str() + "/../" + fs::path(t.str()).filename().string() + "/k"}, {'C', ""}};
    cfg.dos.program_directory = z.str();
    cfg.dos.host_working_directory = t.str();
    Machine m(cfg);
    Dos& dos = m.dos();
    EXPECT_FALSE(dos.drive_mapped('C' - 'A')) << "an empty directory removes the drive";
    EXPECT_EQ(dos.drive_host_directory('K' - 'A'), t.str() + "/k");
    EXPECT_EQ(dos.drive_host_directory('Z' - 'A'), z.str());
    // The host working directory is the one mapped to D:, so the start is the root of that drive.
    EXPECT_EQ(dos.current_path(), "D:\\");
    EXPECT_FALSE(dos.drive_mapped('A' - 'A'));
    const std::string temp = dos.drive_host_directory('T' - 'A');
    EXPECT_NE(temp, "");

    // Two runs never share a temporary tree.
    MachineConfig other;
    other.dos.drives = {{'D', t.str()}};
    Machine m2(other);
    EXPECT_NE(m2.dos().drive_host_directory('T' - 'A'), temp);
    // No program directory was set for this machine, yet Z: must still lead to a directory that
    // exists.
    EXPECT_TRUE(fs::is_directory(m2.dos().drive_host_directory('Z' - 'A')));
}

namespace {

// Programs in the current directory and along a PATH with an empty, a
// missing and a separator-ended entry, and a directory named as a program.
void make_search_tree(DosMachine& dm) {
    dm.tree.file("BIN1/TOOL.EXE");
    dm.tree.file("BIN2/TOOL.EXE");
    dm.tree.file("BIN2/OTHER.COM");
    dm.tree.file("WORK/OTHER.COM");
    dm.tree.dir("BIN1/DIRNAME.EXE");
    dm.dos().setenv("PATH", "X:\\BIN1;;X:\\NOPE;X:\\BIN2\\");
    ASSERT_EQ(dm.dos().chdir("X:\\WORK"), DosError::ok);
}

}  // namespace

TEST(DosPaths, SearchFileLooksInTheCurrentDirectoryThenAlongPath) {
    DosMachine dm;
    ASSERT_NO_FATAL_FAILURE(make_search_tree(dm));
    Dos& dos = dm.dos();
    // TOOL.EXE is in both BIN1 and BIN2, and the earlier PATH entry wins.
    EXPECT_EQ(dos.search_file("tool.exe"), "X:\\BIN1\\TOOL.EXE");
    // WORK comes before PATH, so the copy in BIN2 is not reached.
    EXPECT_EQ(dos.search_file("OTHER.COM"), "X:\\WORK\\OTHER.COM");
    EXPECT_EQ(dos.search_file("DIRNAME.EXE"), std::nullopt) << "a directory is no program";
    EXPECT_EQ(dos.search_file("NONE.EXE"), std::nullopt);
    EXPECT_EQ(dos.search_file("X:\\BIN2\\TOOL.EXE"), "X:\\BIN2\\TOOL.EXE");
    // The result is a full path with the ".." resolved, so it stays valid after a change of
    // directory.
    EXPECT_EQ(dos.search_file("..\\BIN2\\OTHER.COM"), "X:\\BIN2\\OTHER.COM");
    EXPECT_EQ(dos.search_file("X:\\WORK\\TOOL.EXE"), std::nullopt) << "a path is not looked up along PATH";
    // The second argument takes the place of PATH; BIN1, which PATH lists first, is not searched.
    EXPECT_EQ(dos.search_file("TOOL.EXE", "X:\\BIN2"), "X:\\BIN2\\TOOL.EXE") << "a list of its own";
}

// Names looked for in one call answer as one call for each would; a file
// the host gains between two calls is found by the next.
TEST(DosPaths, SearchFilesAnswersEachNameAsSearchFileDoes) {
    DosMachine dm;
    ASSERT_NO_FATAL_FAILURE(make_search_tree(dm));
    Dos& dos = dm.dos();
    // The order matters: the checks below pick out OTHER.COM as index 1 and NONE.EXE as index 3.
    const std::string_view names[] = {"tool.exe", "OTHER.COM", "DIRNAME.EXE", "NONE.EXE", "..\\BIN2\\OTHER.COM"};
    const auto found = dos.search_files(names);
    ASSERT_EQ(found.size(), std::size(names));
    for (std::size_t i = 0; i < found.size(); ++i) EXPECT_EQ(found[i], dos.search_file(names[i])) << names[i];
    EXPECT_EQ(found[1], "X:\\WORK\\OTHER.COM");
    // The file is made on the host behind the back of DOS, so an answer remembered from the first
    // call would be wrong here.
    dm.tree.file("WORK/NONE.EXE");
    EXPECT_EQ(dos.search_files(names)[3], "X:\\WORK\\NONE.EXE");
}

TEST(DosEnvironment, DefaultsOptionsAndChanges) {
    const char* old_tz = std::getenv("TZ");
    // The text is copied because setenv may invalidate the pointer from getenv. After this the
    // pointer serves only to tell whether TZ was set.
    const std::string saved = old_tz ? old_tz : "";
    setenv("TZ", "JST-9", 1);
    DosConfig cfg;
    cfg.environment = {{"path", "X:\\BIN"}, {"TMP", ""}, {"NEW", "\xe6\x97\xa5"}};
    // The machine has to be built while TZ holds the test value. The old value is put back before
    // the first check, so a failure can't leave the change to later tests.
    DosMachine dm(cfg);
    if (old_tz) {
        setenv("TZ", saved.c_str(), 1);
    } else {
        unsetenv("TZ");
    }
    Dos& dos = dm.dos();
    std::vector<std::pair<std::string, std::string>> env;
    for (const auto& v : dos.environment()) env.emplace_back(v.name, v.value);
    // The order is checked too. "path" replaces the default PATH in its place under the upper-case
    // name, while NEW is added at the end with its value converted to CP932.
    EXPECT_EQ(env, (std::vector<std::pair<std::string, std::string>>{
                       {"COMSPEC", "Z:\\COMMAND.COM"}, {"PATH", "X:\\BIN"}, {"TZ", "JST-9"}, {"NEW", "\x93\xfa"}}));
    EXPECT_EQ(dos.getenv("COMSPEC"), "Z:\\COMMAND.COM");
    EXPECT_EQ(dos.getenv("TMP"), std::nullopt);
    dos.setenv("TMP", "T:\\");
    dos.setenv("NEW", "");
    EXPECT_EQ(dos.getenv("TMP"), "T:\\");
    EXPECT_EQ(dos.getenv("NEW"), std::nullopt);
    // A variable set again after it was missing goes to the end of the list.
    EXPECT_EQ(dos.environment().back().name, "TMP");

    DosMachine plain;
    EXPECT_EQ(plain.dos().getenv("TMP"), "T:\\");
    EXPECT_EQ(plain.dos().getenv("PATH"), "Z:\\");
}

TEST(DosRegisters, VersionBreakLeadBytesAndKeyboardFlush) {
    // Function 3306h gives the major version in BL and the minor in BH, so 6.20 is 1406h, with 14h
    // being 20. Version 3.30 does not know the function and answers FFh in AL.
    struct Case {
        unsigned char major, minor;
        std::uint16_t ax_3306;
        std::uint16_t bx_3306;
    } cases[] = {{5, 0, 0x3306, 0x0005}, {6, 20, 0x3306, 0x1406}, {3, 30, 0x33FF, 0}};
    for (const auto& c : cases) {
        DosConfig cfg;
        cfg.major = c.major;
        cfg.minor = c.minor;
        DosMachine dm(cfg);
        Regs r = Regs::with_ax(0x3306);
        dm.m->int86(0x21, r);
        EXPECT_EQ(r.ax, c.ax_3306) << int(c.major);
        if (c.ax_3306 == 0x3306) {
            EXPECT_EQ(r.bx, c.bx_3306);
        }
        r = Regs::with_ax(0x3000);
        dm.m->int86(0x21, r);
        // Function 30h has the halves the other way round from BX above: major in the low byte,
        // minor in the high.
        EXPECT_EQ(r.al(), c.major);
        EXPECT_EQ(r.ah(), c.minor);
    }

    DosMachine dm;
    Machine& m = *dm.m;
    Regs r = Regs::with_ax(0x3300);
    m.int86(0x21, r);
    EXPECT_EQ(r.dl(), 0);
    // Subfunction 00h reads the break flag into DL and 01h sets it from DL. It is checked once
    // through the object and once through registers.
    r = Regs::with_ax(0x3301);
    r.set_dl(1);
    m.int86(0x21, r);
    EXPECT_TRUE(dm.dos().ctrl_break());
    r = Regs::with_ax(0x3300);
    m.int86(0x21, r);
    EXPECT_EQ(r.dl(), 1);

    r = Regs::with_ax(0x6300);
    m.int86(0x21, r);
    // The call returns the address in DS:SI, so both have to be read before r is used again.
    const FarPtr table{r.ds, r.si};
    EXPECT_EQ(table, dm.dos().lead_byte_table());
    EXPECT_EQ(m.memory().peek_word(table), 0) << "the table starts empty";
    // The bytes are pairs of first and last lead byte, 81h to 9Fh and E0h to FCh, ended by two
    // zeros. Writing and reading them back shows that a program can fill in the table itself.
    const std::uint8_t ranges[] = {0x81, 0x9F, 0xE0, 0xFC, 0x00, 0x00};
    for (int i = 0; i < 6; ++i) m.memory().poke(table + static_cast<std::uint16_t>(i), ranges[i]);
    for (int i = 0; i < 6; ++i) EXPECT_EQ(m.memory().peek(table + static_cast<std::uint16_t>(i)), ranges[i]);

    m.keyboard().push({'a', 0x1E, 0});
    m.keyboard().push({'b', 0x30, 0});
    // Function 0Ch empties the keyboard buffer and then runs the input function named in AL. Zero
    // names none, so the call returns without waiting for a key.
    r = Regs::with_ax(0x0C00);
    m.int86(0x21, r);
    EXPECT_EQ(m.keyboard().pending(), 0u);

    r = Regs::with_ax(0x0E00);
    // Functions 0Eh and 19h both count drives from 0 for A:, so the same number comes back.
    r.set_dl('D' - 'A');
    m.int86(0x21, r);
    r = Regs::with_ax(0x1900);
    m.int86(0x21, r);
    EXPECT_EQ(r.al(), 'D' - 'A');
}

TEST(DosRegisters, StringOutputStopsAtTheDollarAndReachesTheConsole) {
    DosMachine dm;
    Machine& m = *dm.m;
    // The column is measured from wherever the console stands, since machine startup may have left
    // it away from zero.
    const int start = m.console().column();
    dm.dos().print_string("AB$CD");
    EXPECT_EQ(m.console().column(), start + 2);
    // Function 09h reads the text from memory at DS:DX.
    auto text = m.memory().map({0x2000, 0}, 8);
    // The Q after the dollar must not be printed: the column moves by three, from start + 2 to
    // start + 5.
    std::memcpy(text.data(), "XYZ$Q", 5);
    Regs r = Regs::with_ax(0x0900);
    r.ds = 0x2000;
    r.dx = 0;
    m.int86(0x21, r);
    EXPECT_EQ(m.console().column(), start + 5);
    std::size_t n = 0;
    ASSERT_EQ(dm.dos().write(std_handle::output, std::string_view("$$"), n), DosError::ok);
    EXPECT_EQ(n, 2u);
    EXPECT_EQ(m.console().column(), start + 7) << "handle 1 writes every byte, dollars too";
}
