// The line store's formatting of text and dump lines, its capacity, memory
// that runs out, and where the texts lie: the far-heap block, then EMS pages.
#include <string>
#include <vector>

#include "viewer/ems.hpp"
#include "viewer/line_store.hpp"
#include "viewer_fixture.hpp"

namespace {

using viewer::LineStore;
using viewer::line_store;
using viewer_fixture::ViewerTest;
using viewer_fixture::sjis;

class NoEvents : public viewer::LoaderEvents {
public:
    void block_read() override { ++blocks; }
    void first_page_drawn() override {}
    int blocks = 0;
};

// The store is reached through a global function and outlives a single test. This destructor runs
// before that of ViewerTest, so the store is released while the base part of the fixture still
// exists.
class LineStoreTest : public ViewerTest {
protected:
    LineStoreTest() { start_machine(); }
    ~LineStoreTest() override { line_store().release(); }

    // Loads the bytes whole (no key ever comes) and gives the lines.
    std::vector<std::string> load(const std::string& bytes, LineStore::Options options = {}) {
        const std::string path = file("t.txt", bytes);
        EXPECT_TRUE(line_store().start(path.c_str(), options));
        viewer::KeyInHand key;
        bool deferred = false;
        NoEvents events;
        while (!line_store().loading_done()) line_store().load_more(key, deferred, events);
        std::vector<std::string> lines;
        // last_line() is an index, so the loop includes it: an empty file gives 0 and still one
        // line. The texts are copied into strings and stay valid after a later load.
        for (int i = 0; i <= line_store().last_line(); ++i) lines.emplace_back(line_store().line_text(i));
        return lines;
    }
};

// n must not be negative, since the cast would turn it into a huge length.
std::string times(int n, char c) { return std::string(static_cast<std::size_t>(n), c); }

TEST_F(LineStoreTest, TextLinesAreFormattedOnce) {
    const std::string a = sjis("あ");
    struct Case {
        const char* what;
        std::string bytes;
        std::vector<std::string> lines;
        int tab_width = 8;
    };
    // Seven characters and a tab of 8 give one space; after 75 the next stop is 80, the line's
    // width, so the tab vanishes and b starts a new line. A caret pair moves down one column
    // sooner than a double-byte character: after 78 characters the latter still fits, the pair
    // does not. The control-byte literal is split because b and c are hex digits and would be read
    // into the escape before them.
    const std::vector<Case> cases = {
        {"CR LF, lone CR, lone LF; LF CR ends two", "a\r\nb\rc\nd\n\re", {"a", "b", "c", "d", "", "e"}},
        {"a file ending with a break has an empty last line", "a\r\n", {"a", ""}},
        {"an empty file has one empty line", "", {""}},
        {"80 characters and a break: the line and an empty one", times(80, 'x') + "\r\ny", {times(80, 'x'), "", "y"}},
        {"over 80: the rest on the next line", times(85, 'x'), {times(80, 'x'), "xxxxx"}},
        {"a double-byte character on columns 79-80 stays", times(78, 'a') + a + "b", {times(78, 'a') + a, "b"}},
        {"one whose first byte would be column 80 moves", times(79, 'a') + a + "b", {times(79, 'a'), a + "b"}},
        {"tab 8 at the start, after 7 characters", "\tx\r\nabcdefg\ty", {"        x", "abcdefg y"}},
        {"tab 4", "ab\tx", {"ab  x"}, 4},
        {"a tab reaching column 80 ends the line and goes", times(75, 'a') + "\tb", {times(75, 'a'), "b"}},
        {"control bytes as pairs", std::string("a\x01" "b\x1B" "c\x7F", 6), {"a^Ab^[c\x7F"}},
        {"a control byte at column 78 moves with its caret", times(78, 'a') + "\x02", {times(78, 'a'), "^B"}},
        {"Ctrl+Z after the last break", "a\r\n\x1A", {"a", "^Z"}},
        {"half-width katakana stay single bytes", "\xB1\xB2\xB3\xDF", {"\xB1\xB2\xB3\xDF"}},
        {"a trail byte is never a break or a tab", "\x81\x0D\x81\x09z", {"\x81\x0D\x81\x09z"}},
    };
    for (const Case& c : cases) {
        LineStore::Options options;
        options.tab_width = c.tab_width;
        EXPECT_EQ(load(c.bytes, options), c.lines) << c.what;
    }
}

TEST_F(LineStoreTest, ABreakSplitAcrossTwoReadsCountsOnce) {
    // The CR is the last byte of the first 16,000-byte block, the LF the first of the next.
    std::string bytes;
    // 199 lines of 80 bytes make 15,920, and 79 more make 15,999, which leaves room in the block
    // for the CR alone.
    for (int i = 0; i < 199; ++i) bytes += times(78, 'x') + "\r\n";
    bytes += times(79, 'x');
    ASSERT_EQ(bytes.size(), viewer::read_block - 1);
    bytes += "\r\nz\r\nend";
    const auto lines = load(bytes);
    // 199 full lines, the one of 79 characters, "z" and "end" make 202. An LF counted as a second
    // break would add an empty line.
    ASSERT_EQ(lines.size(), 202u);
    EXPECT_EQ(lines[199], times(79, 'x'));
    EXPECT_EQ(lines[200], "z");
    EXPECT_EQ(lines[201], "end");
}

TEST_F(LineStoreTest, LineEndMarkFollowsLinesEndedByABreakOnly) {
    for (char mark : {'\x19', '\x1F'}) {
        LineStore::Options options;
        options.eol_mark = true;
        options.eol_byte = static_cast<std::uint8_t>(mark);
        // The 82 characters split at 80. That first piece ended by width and gets no mark, the
        // "aa" before the break does. LF CR is two breaks, so a line holding only the mark follows
        // b, and c, ended by the end of the file, has none.
        EXPECT_EQ(load(times(82, 'a') + "\r\nb\n\rc", options),
                  (std::vector<std::string>{times(80, 'a'), std::string("aa") + mark, std::string("b") + mark, std::string(1, mark), "c"}));
    }
}

TEST_F(LineStoreTest, DumpLinesShowOffsetHexAndCharacters) {
    LineStore::Options dump;
    dump.mode = state::ViewMode::dump;
    const auto lines = load("0123456789ABCDEFG", dump);
    ASSERT_EQ(lines.size(), 2u);
    EXPECT_EQ(lines[0], "00000000  30 31 32 33 34 35 36 37-38 39 41 42 43 44 45 46  | 0123456789ABCDEF |");
    EXPECT_EQ(lines[1], "00000010  47" + times(46, ' ') + " | G" + times(15, ' ') + " |");

    // A lead byte as the 16th byte goes whole to the next line; controls are dots.
    const auto carried = load(times(15, 'a') + sjis("あ") + std::string("\x00\x1F\x7F", 3), dump);
    ASSERT_EQ(carried.size(), 2u);
    // The offset and two spaces fill columns 0 to 9, sixteen hex cells of three columns fill 10 to
    // 57, and the bar before the characters stands at 59.
    EXPECT_EQ(carried[0].substr(10, 48), "61 61 61 61 61 61 61 61-61 61 61 61 61 61 61 82 ");
    EXPECT_EQ(carried[0].substr(59), "| " + times(15, 'a') + "  |");
    EXPECT_EQ(carried[1].substr(0, 22), "00000010  A0 00 1F 7F ");
    // The hex side keeps 82 on the first line, but the character is shown here, with its first
    // half in the column that is otherwise the space after the bar. Four bytes lie on this line,
    // so 12 blanks follow.
    EXPECT_EQ(carried[1].substr(59), "|" + sjis("あ") + "..." + times(12, ' ') + " |");

    // A control byte as the trail drops the carried lead.
    const auto dropped = load(times(15, 'a') + "\x82\x01", dump);
    EXPECT_EQ(dropped[1].substr(59), "| ." + times(15, ' ') + " |");
    // An empty file gives one empty line in a dump too, without an offset.
    EXPECT_EQ(load("", dump), std::vector<std::string>{""});
}

TEST_F(LineStoreTest, CapacityAndFullMemoryEndLoadingQuietly) {
    // Without EMS the index holds 9,999 lines.
    const auto lines = load(numbered_lines(10050));
    EXPECT_EQ(line_store().line_capacity(), 9999);
    ASSERT_EQ(lines.size(), 9999u);
    EXPECT_EQ(lines.back(), "L09999");

    // A text block of 1,000 bytes: 142 lines of 6 characters (7 bytes each).
    line_store().release();
    // The sum is what the store needs before any text, namely the read buffer, the index slots and
    // the reserve kept free, plus 1,000 bytes. 142 lines take 994 of them; another would need
    // 1,001.
    m().far_heap().set_capacity(viewer::read_block + 1 + 9999 * viewer::slot_size + viewer::kept_free_bytes + 1000);
    const auto fitted = load(numbered_lines(500));
    EXPECT_EQ(fitted.size(), 142u);
    EXPECT_EQ(fitted.back(), "L00142");
}

TEST_F(LineStoreTest, NoFarMemoryForTheStoreFailsTheStartAndKeepsNothing) {
    // The same sum without room for text: start must refuse, and used() shows that no block stays
    // allocated after the failure.
    m().far_heap().set_capacity(viewer::read_block + 1 + 9999 * viewer::slot_size + viewer::kept_free_bytes);
    const std::string path = file("t.txt", "x");
    EXPECT_FALSE(line_store().start(path.c_str(), {}));
    EXPECT_EQ(m().far_heap().used(), 0u);
}

}  // namespace
