/*
 * Runs small programs on an emulated machine whose keyboard is fed from a parsed key script, and
 * checks the keys, shift flags, clock ticks and dump files that result. The fixture's run sets up
 * the machine, its scope and the front end, passes the program to run_program, then takes the
 * final dump; the objects stay alive so that tests can question them afterwards. Script words are
 * used up when a program idles at the keyboard or blocks on a read, which is what most of the
 * timing checks are about. The last tests use a bare machine to check how run_program passes
 * arguments and turns each way out into a code.
 */
#include "frontends/none_front_end.hpp"

#include <gtest/gtest.h>

#include <array>
#include <memory>
#include <stdexcept>
#include <vector>

#include "frontends/frontend_test_support.hpp"
#include "frontends/launcher.hpp"
#include "frontends/screen_dump.hpp"
#include "machine/display/glyph_registry.hpp"
#include "machine/pc/clock.hpp"
#include "machine/pc/machine.hpp"
#include "machine/pc/video.hpp"

namespace {

using frontends_test::TempDir;
using machine::Regs;

// One key as PollingProgram received it: character is AL, scan is AH, and ticks is the clock just
// after the read.
struct Seen {
    int character;
    int scan;
    int shift_before_read;  // the flags byte once the poll said a key waits
    int shift_after_read;
    std::uint64_t ticks;
    // Memberwise equality lets a test compare whole vectors of keys with one EXPECT_EQ.
    friend bool operator==(const Seen&, const Seen&) = default;
};

// GoogleTest prints values with this when a comparison fails; without it the message would show
// raw bytes.
std::ostream& operator<<(std::ostream& os, const Seen& s) {
    return os << "{" << s.character << "," << s.scan << "," << s.shift_before_read << "," << s.shift_after_read << ","
              << s.ticks << "}";
}

// A program that waits for keys as the archive shell does: it polls with
// function 01h until a key waits, then reads it with 00h. After each key it
// draws the key's code into a row of its own, so a dump shows what it got.
struct PollingProgram {
    // keys and screens grow together, so screens[i] is the video memory just after keys[i] was
    // drawn.
    std::vector<Seen> keys;
    std::vector<int> shift_while_idle;  // the flags byte at each poll that found nothing
    std::vector<std::array<std::uint8_t, machine::video_memory_size>> screens;  // after each key drawn

    int operator()(int, char**) {
        machine::Machine& m = machine::pc();
        // Bounds the total number of polls, so a front end that stops delivering keys makes the
        // test fail instead of hang.
        for (int spins = 0; spins < 100000; ++spins) {
            Regs poll = Regs::with_ax(0x0100);
            m.int86(0x16, poll);
            // The flags are read between the poll and the key read, because a modifier has to be
            // visible as soon as its key is waiting, not just after the key was taken.
            Regs flags = Regs::with_ax(0x0200);
            m.int86(0x16, flags);
            // The zero flag set means that no key waits; the flags seen are kept because a Shift
            // word without a key shows up only here.
            if (poll.zero) {
                shift_while_idle.push_back(flags.al());
                continue;
            }
            Regs read = Regs::with_ax(0x0000);
            m.int86(0x16, read);
            Regs after = Regs::with_ax(0x0200);
            m.int86(0x16, after);
            keys.push_back({read.al(), read.ah(), flags.al(), after.al(), m.clock().ticks()});
            // Drawing comes before the exit test, so the final dump shows the Esc key too.
            draw(m, keys.size() - 1, read.al());
            if (read.ah() == 0x01) m.exit(5);  // Esc
        }
        throw std::runtime_error("the program spun without input");
    }

    // Puts the code and its complement at byte n of two neighbouring pixel rows. For n = 1 and the
    // code 0x61 that is 0x61 at offset 0x51 and 0x9E at 0x2051. A bank's row is 0x50 bytes long,
    // so n below 80 stays within its own row.
    void draw(machine::Machine& m, std::size_t n, std::uint8_t code) {
        auto vram = m.video_memory();
        // Pixel rows 4n and 4n+1 (banks 0 and 1), from byte n.
        vram[0x50 * n + n] = code;
        // ~ works on int and sets the upper bits as well; the cast keeps the low byte.
        vram[0x2000 + 0x50 * n + n] = static_cast<std::uint8_t>(~code);
        // The whole memory is copied because later keys draw into the same bytes.
        std::array<std::uint8_t, machine::video_memory_size> copy{};
        std::copy(vram.begin(), vram.end(), copy.begin());
        screens.push_back(copy);
    }
};

// tm_year counts from 1900 and tm_mon from 0, so this is 2 January 2024, 10:00:00. A fixed start
// keeps the runs independent of the host's clock.
machine::MachineConfig fixed_clock() {
    machine::MachineConfig cfg;
    std::tm t{};
    t.tm_year = 124;
    t.tm_mon = 0;
    t.tm_mday = 2;
    t.tm_hour = 10;
    cfg.clock.fixed_start = t;
    return cfg;
}

class NoneFrontEnd : public ::testing::Test {
protected:
    // Runs the program on a fresh machine fed by the script; the result is
    // the exit code the launcher would give.
    template <typename Program>
    int run(std::string_view script, Program& program, bool with_dumps = true) {
        machine_ = std::make_unique<machine::Machine>(fixed_clock());
        // The programs find their machine through machine::pc(), so the scope has to be in place
        // before run_program is called.
        scope_ = std::make_unique<machine::MachineScope>(*machine_);
        front_end_ = std::make_unique<frontends::NoneFrontEnd>(
            frontends::parse_key_script(script), with_dumps ? std::optional(dir_.path() / "dumps") : std::nullopt);
        // The machine gets a plain pointer; front_end_ keeps the ownership.
        machine_->set_front_end(front_end_.get());
        frontends::StringSink err;
        const int code = frontends::run_program(std::ref(program), {}, err);
        errors_ = err.str();
        // run_program does not take this dump, so it is made here, after the program has ended by
        // whatever way. It gets the next number after the snaps.
        front_end_->final_dump(*machine_);
        return code;
    }

    std::filesystem::path dump(const std::string& name) const { return dir_.path() / "dumps" / name; }

    // Members are destroyed in reverse order: the scope goes before the machine it was given, and
    // the folder goes last.
    TempDir dir_;
    std::unique_ptr<machine::Machine> machine_;
    std::unique_ptr<machine::MachineScope> scope_;
    std::unique_ptr<frontends::NoneFrontEnd> front_end_;
    std::string errors_;
};

TEST_F(NoneFrontEnd, KeysArriveInOrderWithTheirFlagsThenTheScriptRunsOut) {
    PollingProgram program;
    EXPECT_EQ(run("a Shift+Down \"xY\" Ctrl+E wait:5 Alt+X", program), frontends::exit_code::script_exhausted);
    // Flag values are 2 for Shift, 4 for Ctrl and 8 for Alt. In the quoted text the capital Y
    // brings Shift with it while x does not. wait:5 moves the clock from 0 to 5 ticks, which only
    // the last key sees.
    const std::vector<Seen> expected{
        {0x61, 0x1E, 0, 0, 0}, {0x00, 0x50, 2, 2, 0}, {0x78, 0x2D, 0, 0, 0},
        {0x59, 0x15, 2, 2, 0}, {0x05, 0x12, 4, 4, 0}, {0x00, 0x2D, 8, 8, 5},
    };
    EXPECT_EQ(program.keys, expected);
    EXPECT_EQ(front_end_->words_left(), 0u);
    EXPECT_TRUE(errors_.empty());
}

TEST_F(NoneFrontEnd, ShiftAloneHoldsTheFlagsUntilTheNextWord) {
    PollingProgram program;
    // The word after each Shift ends it: the key a for the first, wait:1 for the second. Without
    // the trailing wait the script would stop with the flag still held.
    run("Shift a Shift wait:1", program);
    ASSERT_EQ(program.keys.size(), 1u);
    // The key after a lone Shift comes without it.
    EXPECT_EQ(program.keys[0].shift_before_read, 0);
    EXPECT_EQ(program.keys[0].shift_after_read, 0);
    std::vector<int> shifted;
    // Idle polls without a modifier report 0 and are dropped, leaving one entry for each poll that
    // saw Shift.
    for (int f : program.shift_while_idle)
        if (f) shifted.push_back(f);
    // Each Shift word is seen on exactly the one idle poll that took it.
    EXPECT_EQ(shifted, (std::vector<int>{0x02, 0x02}));
    EXPECT_EQ(machine_->keyboard().shift_flags(), 0);
}

TEST_F(NoneFrontEnd, SnapsDumpTheScreenAsTheProgramLeftIt) {
    PollingProgram program;
    run("a snap \"b\" snap snap", program);
    ASSERT_EQ(program.screens.size(), 2u);
    // Two snaps after b, then the final dump, all of the same screen.
    const std::vector<std::pair<std::string, std::size_t>> dumps{{"001", 0}, {"002", 1}, {"003", 1}, {"004", 1}};
    for (const auto& [name, screen] : dumps) {
        SCOPED_TRACE(name);
        const auto png = frontends_test::read_png(dump(name + ".png"));
        ASSERT_TRUE(png.ok);
        ASSERT_EQ(png.width, 640);
        ASSERT_EQ(png.height, 400);
        // Mismatches are counted so that a wrong picture gives one failure instead of up to
        // 256000.
        int mismatches = 0;
        for (int y = 0; y < 400; ++y)
            for (int x = 0; x < 640; ++x) {
                // The expected pixel comes from the bytes the program saved, so the picture is
                // checked against video memory and not against another dump. PNG pixels are stored
                // row by row, 640 to a row.
                const bool set = machine::Video::pixel(program.screens[screen], x, y);
                if (png.pixels[static_cast<std::size_t>(y) * 640 + x] != (set ? 255 : 0)) ++mismatches;
            }
        EXPECT_EQ(mismatches, 0);
        const std::string text = frontends_test::read_text(dump(name + ".txt"));
        EXPECT_EQ(frontends_test::line_columns(text), std::vector<int>(25, 80)) << text;
    }
    EXPECT_FALSE(std::filesystem::exists(dump("005.png")));
    EXPECT_EQ(front_end_->dumps_written(), 4u);
}

TEST_F(NoneFrontEnd, SetPixelsAreWhite) {
    PollingProgram program;
    // The script has no key, so the program draws nothing and the two bytes set below are the
    // test's own.
    run("snap", program);
    // The top bit is the leftmost pixel of its byte. Byte 1 of bank 1 covers pixels 8 to 15 of row
    // 1, so its lowest bit is pixel 15; the neighbours checked below must stay black.
    machine_->video_memory()[0] = 0x80;       // pixel (0, 0)
    machine_->video_memory()[0x2000 + 1] = 0x01;  // pixel (15, 1)
    frontends::write_dump(*machine_, dir_.path() / "one", 1);
    const auto png = frontends_test::read_png(dir_.path() / "one" / "001.png");
    ASSERT_TRUE(png.ok);
    EXPECT_EQ(png.pixels[0], 255);
    EXPECT_EQ(png.pixels[1], 0);
    EXPECT_EQ(png.pixels[640 + 15], 255);
    EXPECT_EQ(png.pixels[640 + 14], 0);
    EXPECT_EQ(png.pixels[640], 0);
}

TEST_F(NoneFrontEnd, TextDumpReadsTheScreenBack) {
    // No scope is needed here: write_dump is handed the machine and no program runs.
    machine::Machine m;
    auto vram = m.video_memory();
    // Cell (column, row), 1-based, scan line j: bank j mod 4.
    const auto at = [](int column, int row, int j) {
        return 0x2000u * (j % 4) + 0x140u * (row - 1) + 0x50u * (j / 4) + (column - 1);
    };
    std::array<std::uint8_t, 16> narrow{};
    std::array<std::uint8_t, 32> wide{};
    for (int j = 0; j < 16; ++j) {
        narrow[j] = static_cast<std::uint8_t>(0x11 * (j % 7) + 3);
        // A wide glyph has two bytes per scan line, the left half at the even index and the right
        // half at the odd one; they are drawn into columns 5 and 6 below.
        wide[2 * j] = static_cast<std::uint8_t>(0x35 + 9 * j);
        wide[2 * j + 1] = static_cast<std::uint8_t>(0xC1 ^ j);
    }
    m.glyphs().add(narrow, "A");
    m.glyphs().add(wide, "\xe6\x97\xa5");
    for (int j = 0; j < 16; ++j) {
        vram[at(3, 2, j)] = narrow[j];
        vram[at(5, 3, j)] = wide[2 * j];
        vram[at(6, 3, j)] = wide[2 * j + 1];
    }
    frontends::write_dump(m, dir_.path() / "text", 7);
    const std::string text = frontends_test::read_text(dir_.path() / "text" / "007.txt");
    const std::string blank(80, ' ');
    // Every line fills 80 columns: 2 + 1 + 77 for the narrow glyph, and 4 + 2 + 74 for the wide
    // one, which is a single character of three UTF-8 bytes.
    const std::string expected = blank + "\n" + "  A" + std::string(77, ' ') + "\n" + "    \xe6\x97\xa5" +
                                 std::string(74, ' ') + "\n";
    EXPECT_EQ(text.substr(0, expected.size()), expected);
    std::string rest;
    for (int row = 4; row <= 25; ++row) rest += blank + "\n";
    EXPECT_EQ(text.substr(expected.size()), rest);
}

TEST_F(NoneFrontEnd, PollsBetweenWorkTakeNoWord) {
    // A loop that does real work between polls (a scan, a loader) never idles.
    struct Worker {
        // Points to the fixture's unique_ptr and not to the front end, because run creates the
        // front end only after this worker has been built.
        const std::unique_ptr<frontends::NoneFrontEnd>* fe;
        std::size_t words_left_after_work = 0;
        PollingProgram then;
        int operator()(int argc, char** argv) {
            machine::Machine& m = machine::pc();
            for (int i = 0; i < 50; ++i) {
                Regs poll = Regs::with_ax(0x0100);
                m.int86(0x16, poll);
                if (!poll.zero) throw std::runtime_error("a key arrived during work");
                // Asking for the time through interrupt 1Ah stands for the work: it keeps
                // consecutive polls from looking like a program that waits for a key.
                Regs time = Regs::with_ax(0x0200);
                m.int86(0x1A, time);
            }
            words_left_after_work = (*fe)->words_left();
            // From here on the polls have no such call between them, so the front end starts to
            // hand out the two words left, snap and a.
            return then(argc, argv);
        }
    } worker{&front_end_, 0, {}};
    EXPECT_EQ(run("snap a", worker), frontends::exit_code::script_exhausted);
    EXPECT_EQ(worker.words_left_after_work, 2u);
    ASSERT_EQ(worker.then.keys.size(), 1u);
    EXPECT_EQ(worker.then.keys[0].character, 'a');
    EXPECT_TRUE(std::filesystem::exists(dump("001.png")));
}

TEST_F(NoneFrontEnd, BlockingReadTakesWordsUntilAKey) {
    struct Reader {
        std::vector<int> codes;
        std::vector<std::uint64_t> ticks;
        int operator()(int, char**) {
            machine::Machine& m = machine::pc();
            for (;;) {
                Regs read = Regs::with_ax(0x0000);
                m.int86(0x16, read);
                codes.push_back(read.ax);
                ticks.push_back(m.clock().ticks());
            }
        }
    } reader;
    // The first read takes snap, wait:2, Shift and Enter before it has a key, so the clock shows 2
    // and Enter comes as a plain 0x1C0D. The quoted character arrives as its two Shift JIS bytes,
    // 0x82 and 0xA0, in two reads with scan code 0. The fourth read takes wait:3, finds nothing
    // more and ends the program, with the clock at 2 + 3 = 5.
    EXPECT_EQ(run("snap wait:2 Shift Enter \"\xe3\x81\x82\" wait:3", reader), frontends::exit_code::script_exhausted);
    EXPECT_EQ(reader.codes, (std::vector<int>{0x1C0D, 0x0082, 0x00A0}));
    EXPECT_EQ(reader.ticks, (std::vector<std::uint64_t>{2, 2, 2}));
    EXPECT_EQ(machine_->clock().ticks(), 5u);
    // The snap and the final dump.
    EXPECT_TRUE(std::filesystem::exists(dump("001.txt")));
    EXPECT_TRUE(std::filesystem::exists(dump("002.txt")));
    EXPECT_FALSE(std::filesystem::exists(dump("003.txt")));
}

TEST_F(NoneFrontEnd, WithoutADumpFolderSnapsWriteNothing) {
    PollingProgram program;
    // The snap word is still used up, so b arrives after it; the final dump is skipped as well,
    // and the folder is not even created.
    EXPECT_EQ(run("a snap b", program, false), frontends::exit_code::script_exhausted);
    EXPECT_EQ(program.keys.size(), 2u);
    EXPECT_EQ(front_end_->dumps_written(), 0u);
    EXPECT_FALSE(std::filesystem::exists(dir_.path() / "dumps"));
}

TEST(RunProgram, EveryWayOutBecomesAnExitCode) {
    struct Case {
        const char* what;
        frontends::ProgramEntry entry;
        int code;
        bool reports;
    };
    // 42 does not derive from std::exception, so it must be caught separately and still give 70
    // with a report. A plain return, a DOS exit and a used-up script are normal ends and report
    // nothing.
    const Case cases[] = {
        {"returns", [](int, char**) { return 7; }, 7, false},
        {"DOS exit", [](int, char**) -> int { machine::pc().exit(1); }, 1, false},
        {"script used up", [](int, char**) -> int { throw machine::ScriptExhausted{}; }, 3, false},
        {"failure", [](int, char**) -> int { throw std::runtime_error("disk on fire"); }, 70, true},
        {"unknown", [](int, char**) -> int { throw 42; }, 70, true},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        machine::Machine m;
        machine::MachineScope scope(m);
        frontends::StringSink err;
        EXPECT_EQ(frontends::run_program(c.entry, {}, err), c.code);
        EXPECT_EQ(!err.str().empty(), c.reports) << err.str();
    }
    machine::Machine m;
    machine::MachineScope scope(m);
    frontends::StringSink err;
    // The table above checks only that something was reported; this checks that the exception's
    // own text is in it.
    frontends::run_program([](int, char**) -> int { throw std::runtime_error("disk on fire"); }, {}, err);
    EXPECT_NE(err.str().find("disk on fire"), std::string::npos);
}

TEST(RunProgram, ArgumentsFollowTheProgramName) {
    machine::Machine m;
    machine::MachineScope scope(m);
    std::vector<std::string> seen;
    bool ends_in_null = false;
    frontends::StringSink err;
    const std::vector<std::string> args{"A.LZH", "/Evz"};
    frontends::run_program(
        [&](int argc, char** argv) {
            for (int i = 0; i < argc; ++i) seen.emplace_back(argv[i]);
            // Looked at while the program runs, since the array belongs to run_program. A null
            // after the last argument is what C programs expect of argv.
            ends_in_null = argv[argc] == nullptr;
            return 0;
        },
        args, err);
    EXPECT_EQ(seen, (std::vector<std::string>{"ZARVOJ", "A.LZH", "/Evz"}));
    EXPECT_TRUE(ends_in_null);
}

}  // namespace
