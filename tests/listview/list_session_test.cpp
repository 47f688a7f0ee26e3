/*
 * Runs the whole program on a small generated archive with a scripted key sequence, then checks
 * what it drew. run_session writes the archive into a host directory that serves as drive C,
 * starts the program on it and returns a Session holding the captures, both as decoded text and as
 * raw page bytes. Each snap in a key script yields one capture, so the tests index the captures in
 * script order. The Session must stay alive while its screens are read.
 */
#include <gtest/gtest.h>

#include <cstdio>
#include <functional>
#include <memory>
#include <string>
#include <vector>

#include "catalogue/entry.hpp"
#include "console/screen_layout.hpp"
#include "core/program.hpp"
#include "list_fixture.hpp"
#include "listview/list_screen.hpp"
#include "machine/pc/machine.hpp"
#include "machine/tools/lzh_writer.hpp"
#include "support/host_dir.hpp"
#include "state/program_state.hpp"

namespace {

using list_fixture::cells;
using list_fixture::ScriptFrontEnd;

// An LZH archive of count stored members F000.TXT ...; member 1 has a directory.
std::string archive_of(int count) {
    std::vector<machine::lzh::Member> members(static_cast<std::size_t>(count));
    for (int i = 0; i < count; ++i) {
        char name[32];
        std::snprintf(name, sizeof name, i == 1 ? "DOCS\\F%03d.TXT" : "F%03d.TXT", i);
        members[static_cast<std::size_t>(i)].name = name;
        // Sizes differ from member to member, so a size on screen tells which one its row shows:
        // F002.TXT has 10 + 2 = 12 bytes.
        members[static_cast<std::size_t>(i)].data = std::vector<std::uint8_t>(static_cast<std::size_t>(10 + i), 'a');
        members[static_cast<std::size_t>(i)].time = 800000000;
    }
    const auto bytes = machine::lzh::write_archive(members, machine::lzh::Method::lh0);
    return std::string(bytes.begin(), bytes.end());
}

// One run of the program; the decoded screens read their texts from the
// machine's glyph registry, so the machine stays as long as they do.
struct Session {
    // Stays -1 when the key script runs out before the program ends, so a test that expects 0
    // fails then as well.
    int exit_code = -1;
    bool exhausted = false;
    // Members are destroyed from last to first, so the machine goes before the directory its drive
    // C stands on.
    std::unique_ptr<testing_support::HostDir> drive_c = std::make_unique<testing_support::HostDir>();
    std::unique_ptr<machine::Machine> machine;
    std::unique_ptr<ScriptFrontEnd> front_end;
    const std::vector<machine::ScreenText>& screens() const { return front_end->screens; }
    const std::vector<list_fixture::Vram>& pages() const { return front_end->pages; }
};

std::unique_ptr<Session> run_session(int members, const char* keys) {
    auto s = std::make_unique<Session>();
    s->drive_c->write("SAMPLE.LZH", archive_of(members));
    machine::MachineConfig cfg;
    cfg.dos.drives = {{'C', s->drive_c->str()}};
    cfg.dos.host_working_directory = s->drive_c->str();
    s->machine = std::make_unique<machine::Machine>(cfg);
    // The scope ends when this function returns, while the machine itself lives on in the Session.
    machine::MachineScope scope(*s->machine);
    s->front_end = std::make_unique<ScriptFrontEnd>(keys);
    s->machine->set_front_end(s->front_end.get());
    std::string program = "ZARVOJ", archive = "SAMPLE.LZH";
    char* argv[] = {program.data(), archive.data()};
    // A run ends by a return from zarvoj_main, by ProgramExit or by ScriptExhausted. The first two
    // both leave their code in exit_code, so the tests need not tell them apart.
    try {
        s->exit_code = core::zarvoj_main(2, argv);
    } catch (const machine::ProgramExit& e) {
        s->exit_code = e.code;
    } catch (const machine::ScriptExhausted&) {
        s->exhausted = true;
    }
    return s;
}

// The bar inverts its cells whole away from the list's first and last rows,
// so a name under it reads as reverse text there.
bool reverse_at(const machine::ScreenText& s, int column, int row) { return s.at(column, row).reverse; }

TEST(ListSession, OpeningAnArchiveShowsItsList) {
    const auto s = run_session(3, "snap Esc Enter");
    EXPECT_EQ(s->exit_code, 0) << "Esc answered Yes ends the program";
    ASSERT_EQ(s->screens().size(), 1u);
    const auto& screen = s->screens()[0];
    EXPECT_EQ(cells(screen, 2, 5, 14), "SAMPLE.LZH");
    EXPECT_EQ(cells(screen, 3, 17, 19), "  3");
    EXPECT_EQ(cells(screen, 3, 40, 42), "  0");
    // Entries start at row 4, so member 1 is on row 5. Its DOCS directory does not show in these
    // cells, and the base name is padded to eight before the extension.
    EXPECT_EQ(cells(screen, 5, 4, 15), "F001    .TXT");
    EXPECT_EQ(cells(screen, 6, 4, 15), "F002    .TXT");
    EXPECT_EQ(cells(screen, 6, 19, 26), "      12");
    EXPECT_EQ(cells(screen, 6, 67, 71), "-lh0-");
    EXPECT_EQ(cells(screen, 7, 2, 79), std::string(78, ' ')) << "the wait box is gone with the blanked list";
    EXPECT_EQ(state::program.view.bar_width, 74);
}

TEST(ListSession, KeysMoveTheBarTagAndTurnPages) {
    struct Snap {
        std::size_t index;
        std::function<void(const machine::ScreenText&, const list_fixture::Vram&)> check;
    };
    // Each case needs as many snaps as its key script has snap words, since the loop below asserts
    // that the counts agree.
    const struct {
        int members;
        const char* keys;
        std::vector<Snap> snaps;
    } cases[] = {
        {30, "snap Down snap Space snap Q",
         {{0, [](const auto& s, const auto&) { EXPECT_EQ(cells(s, 23, 4, 15), "F000.TXT    "); }},
          {1, [](const auto& s, const auto&) { EXPECT_EQ(cells(s, 23, 4, 15), "F001.TXT    "); }},
          {2,
           [](const auto& s, const auto&) {
               EXPECT_EQ(cells(s, 23, 4, 15), "F002.TXT    ") << "Space tags, then moves down";
               EXPECT_EQ(s.at(2, 5).text, "▶");
               EXPECT_EQ(s.at(2, 4).text, " ");
               EXPECT_EQ(cells(s, 3, 40, 42), "  1");
               EXPECT_TRUE(reverse_at(s, 8, 6)) << "the bar on entry 2";
               EXPECT_FALSE(reverse_at(s, 8, 5)) << "and no longer on entry 1";
           }}}},
        {100, "PgDn snap Up snap Q",
         {{0,
           [](const auto& s, const auto&) {
               // Page 1 holds entries 0 to 94, so page 2 starts with F095 on row 4, under the bar;
               // the check reads the row below it.
               EXPECT_EQ(cells(s, 5, 4, 15), "F096    .TXT");
               EXPECT_EQ(cells(s, 4, 20, 31), std::string(12, ' ')) << "page 2 holds five";
               EXPECT_EQ(cells(s, 23, 4, 15), "F095.TXT    ");
           }},
          {1,
           [](const auto& s, const auto&) {
               // Names run down five columns of 19 rows, 16 cells apart. Entry 93 = 4 * 19 + 17
               // falls in the fifth column, at cell 68, on row 4 + 17 = 21, just above the bar on
               // F094.
               EXPECT_EQ(cells(s, 21, 68, 79), "F093    .TXT");
               EXPECT_EQ(cells(s, 23, 4, 15), "F094.TXT    ") << "Up from the top of page 2: the last of page 1";
               EXPECT_EQ(cells(s, 3, 17, 19), "100");
           }}}},
        {30, "F1 snap Esc snap Q",
         {{0, [](const auto& s, const auto&) { EXPECT_EQ(cells(s, 5, 34, 47), "コマンドの説明"); }},
          {1,
           [](const auto& s, const auto&) {
               // Esc closes the help and leaves the program running, unlike Esc in the plain list,
               // so Q is still needed to end the session.
               EXPECT_EQ(cells(s, 5, 4, 15), "F001    .TXT") << "the help is gone";
               EXPECT_EQ(cells(s, 23, 4, 15), "F000.TXT    ");
           }}}},
        {5, "End snap Home snap Q",
         {{0, [](const auto&, const auto& v) {
               // No key acted: the bar stands on row 4, sparing scan line 0.
               EXPECT_EQ(v[console::cell_offset(10, 4, 0)], 0x00);
               // Column 10 lies in the padding between F000 and .TXT, so no glyph pixels mix with
               // the bar and its bytes can be compared exactly.
               EXPECT_EQ(v[console::cell_offset(10, 4, 1)], 0xFF);
               EXPECT_EQ(v[console::cell_offset(10, 4, 15)], 0xFF);
           }},
          {1, [](const auto& s, const auto&) {
               for (int row = 4; row <= 8; ++row) EXPECT_EQ(s.at(2, row).text, "▶") << "Home tags every member, row " << row;
               EXPECT_EQ(cells(s, 3, 40, 42), "  5");
           }}}},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.keys);
        const auto s = run_session(c.members, c.keys);
        EXPECT_EQ(s->exit_code, 0);
        // Asserted, not just expected, because the loop below indexes both capture lists by snap.
        ASSERT_EQ(s->screens().size(), c.snaps.size());
        for (const auto& snap : c.snaps) {
            SCOPED_TRACE(snap.index);
            snap.check(s->screens()[snap.index], s->pages()[snap.index]);
        }
    }
}

}  // namespace
