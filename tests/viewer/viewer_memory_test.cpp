// Where the viewer keeps its lines: the far heap, EMS pages when a manager
// has them, the pages given back, and the end of the program when there is
// no room for the store at all.
#include <cstring>
#include <string>
#include <vector>

#include "machine/pc/ems.hpp"
#include "viewer/line_store.hpp"
#include "viewer_fixture.hpp"

namespace {

using viewer::line_store;
using viewer_fixture::ViewerTest;
using viewer_fixture::sjis;

// The tests run the viewer on machines that differ in EMS pages or far-heap size and check where
// the text lands. The line store is looked at from the callback view() runs at a snap, since the
// viewer gives its memory back before it returns; what is still allocated is read from the machine
// afterwards. start_machine must come first, as file(), view() and ems() work on its drive and
// machine.
class ViewerMemory : public ViewerTest {
protected:
    // The result is dereferenced as it is, so calls belong only after start_machine with ems_pages
    // above 0.
    machine::ExpandedMemory& ems() { return *m().residents().ems(); }

    // 4,000 lines of 60 bytes: more than the far-heap block holds beside a
    // 32,000-line index, less than it holds beside a 9,999-line one.
    std::string sixty_wide() {
        std::string text;
        char line[64];
        for (int i = 1; i <= 4000; ++i) {
            std::snprintf(line, sizeof line, "line %04d %s", i, std::string(50, static_cast<char>('a' + i % 26)).c_str());
            text += line;
            text += "\r\n";
        }
        return file("wide.txt", text);
    }
};

TEST_F(ViewerMemory, SameScreensWithAndWithoutExpandedMemory) {
    const std::string script = "snap PgDn snap End snap J \"3000\" Enter snap F \"line 3999\" Enter snap Home Shift+Down snap Esc";
    std::vector<std::string> screens[2];
    const unsigned pages[2] = {0, 64};
    for (int run = 0; run < 2; ++run) {
        start_machine({.ems_pages = pages[run], .far_heap = 400 * 1024, .clock = {}});
        const std::string path = sixty_wide();
        int ems_lines = 0;
        // The callback runs at all six snaps, so ems_lines adds up the same lines again each time;
        // only zero or not zero means anything.
        ASSERT_TRUE(view(path, "", script, [&] {
            for (int i = 0; i <= line_store().last_line(); ++i)
                if (line_store().slot(i).page != 0xFF) ++ems_lines;
        }));
        for (const auto& s : snaps()) screens[run].push_back(s.to_text());
        if (run == 0) {
            EXPECT_EQ(ems_lines, 0);
        } else {
            EXPECT_GT(ems_lines, 0) << "the far-heap block filled and EMS took the rest";
        }
    }
    ASSERT_EQ(screens[0].size(), 6u);
    ASSERT_EQ(screens[1].size(), 6u);
    for (std::size_t i = 0; i < 6; ++i) EXPECT_EQ(screens[0][i], screens[1][i]) << i;
    // Two runs could agree on a wrong screen, so this shows that the jump, the fourth snap, really
    // got to its line.
    EXPECT_NE(screens[1][3].find("line 3000"), std::string::npos);
}

TEST_F(ViewerMemory, SlotsPointIntoTheBlockThenThroughPhysicalPageOne) {
    start_machine({.ems_pages = 64, .far_heap = 400 * 1024, .clock = {}});
    const std::string path = sixty_wide();
    bool checked = false;
    ASSERT_TRUE(view(path, "", "snap Esc", [&] {
        auto& store = line_store();
        const auto first = store.slot(0);
        EXPECT_EQ(first.page, 0xFF);
        EXPECT_EQ(first.address, (machine::FarPtr{viewer::text_block_segment, 0}));
        const auto second = store.slot(1);
        EXPECT_EQ(second.address.linear(), first.address.linear() + 61) << "texts back to back, each with its NUL";
        // 61 is 3 * 16 + 13, so the second text has a segment 3 higher and offset 13.
        EXPECT_LT(second.address.off, 16) << "addresses are normalised";
        // The search for the first line in EMS has no other bound: it relies on the file
        // overflowing the far-heap block.
        int i = 0;
        while (store.slot(i).page == 0xFF) ++i;
        const auto in_ems = store.slot(i);
        EXPECT_EQ(in_ems.page, 0);
        EXPECT_EQ(in_ems.address, (machine::FarPtr{0xE400, 0})) << "read through physical page 1";
        EXPECT_EQ(store.slot(i + 1).address.linear(), 0xE4000u + 61);
        // The text lies in logical page 0 of the viewer's handle.
        const std::uint16_t handle = state::program.viewer.ems.ems_handle;
        EXPECT_EQ(ems().handle_name(handle), "DOLVAN  ");
        EXPECT_EQ(ems().handle_pages(handle), 64u);
        const auto page = ems().page_bytes(handle, 0);
        const std::string_view text = store.line_text(i);
        ASSERT_EQ(text.size(), 60u);
        EXPECT_EQ(std::string(page.begin(), page.begin() + 61), std::string(text) + '\0');
        // A failed ASSERT in here leaves only the lambda, and without a snap nothing in it runs;
        // the flag set last tells both apart from a full pass.
        checked = true;
    }));
    EXPECT_TRUE(checked);
    EXPECT_EQ(ems().open_handles(), 0u) << "the pages are given back on close";
    EXPECT_FALSE(ems().mapped(0).has_value());
    EXPECT_FALSE(ems().mapped(1).has_value());
    EXPECT_EQ(m().far_heap().used(), 0u);
}

TEST_F(ViewerMemory, FreePagesGiveTheLastTextPageAndTheCapacity) {
    struct Case {
        unsigned free_pages;
        int last_page;  // the last page filled once memory is full
        int capacity;
    };
    // From 3 free pages up the last text page is the number less three: 3 gives 0, 18 gives 15, 19
    // gives 16. One page still gives page 0 and two give -1. The larger capacity starts at 19.
    const std::vector<Case> cases = {{1, 0, 9999}, {2, -1, 9999}, {3, 0, 9999}, {18, 15, 9999}, {19, 16, 32000}};
    for (const Case& c : cases) {
        start_machine({.ems_pages = c.free_pages, .far_heap = 400 * 1024, .clock = {}});
        std::string text;
        // Each line takes 80 bytes with its NUL, 720,000 in all. Even 19 free pages leave 17 for
        // text, 278,528 bytes, which with the 409,600 of far heap is too little, so memory fills
        // before the file ends.
        for (int i = 0; i < 9000; ++i) text += std::string(79, 'x') + "\r\n";
        const std::string path = file("full.txt", text);
        ASSERT_TRUE(view(path, "", "snap Esc", [&] {
            EXPECT_EQ(line_store().ems_page(), c.last_page) << c.free_pages;
            EXPECT_EQ(line_store().line_capacity(), c.capacity) << c.free_pages;
        }));
    }
}

TEST_F(ViewerMemory, NoRoomForTheStoreEndsTheProgramWithTheMessage) {
    for (unsigned pages : {0u, 64u}) {
        start_machine({.ems_pages = pages, .far_heap = 30000, .clock = {}});
        const std::string path = file("any.txt", "text\r\n");
        // view() catches only ScriptExhausted, so ProgramExit comes through to this handler, and
        // the machine is still there to be read.
        try {
            view(path, "", "Esc");
            ADD_FAILURE() << "the viewer went on without a store";
        } catch (const machine::ProgramExit& e) {
            EXPECT_EQ(e.code, 0);
        }
        EXPECT_EQ(trimmed(screen().line(1)), "メモリ不足です.") << pages;
        EXPECT_EQ(m().far_heap().used(), 0u);
        if (pages > 0) {
            EXPECT_EQ(ems().open_handles(), 0u) << "EMS given back before the end";
        }
    }
}

}  // namespace
