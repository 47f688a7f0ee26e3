// Archives inside archives end to end: opening a member archive as the next
// depth, leaving it with Back Space or a quit, the changed archives moved
// back innermost first, checked on the host with listers of their own.
#include "core/archiver_run.hpp"

#include <gtest/gtest.h>

#include <cstdio>
#include <filesystem>
#include <string>
#include <vector>

#include "core/command_line_builder.hpp"
#include "state/program_state.hpp"

namespace {

using namespace archiver_testing;
namespace fs = std::filesystem;

// Changes the ASCII letters A to Z and leaves other bytes alone. The argument is a copy, so the
// caller's string keeps its case.
std::string lower(std::string s) {
    for (char& c : s)
        if (c >= 'A' && c <= 'Z') c = static_cast<char>(c - 'A' + 'a');
    return s;
}

// Letter case aside: the listers show DOS names in lower case.
bool contains(const std::string& text, const std::string& part) {
    // Both sides are folded, so "SUB/IN.ZIP" is found in a listing that shows "sub/in.zip". An
    // empty part would match any text.
    return lower(text).find(lower(part)) != std::string::npos;
}

// Adds to the base fixture what nesting needs: archives as byte strings, so that one can be packed
// as a member of the next one out, and clean host folders to unpack the results into.
class NestedArchivesTest : public ArchiverCommandsTest {
protected:
    // An archive made by a host tool in the staging folder, as bytes.
    std::string made_by(const std::string& command, const std::string& archive,
                        const std::vector<std::pair<std::string, std::string>>& files) {
        // The files are written and the command run in the staging folder, where the archive also
        // stays. Tests that need the outermost archive therefore ignore the returned bytes and
        // copy the file from staging to drive C:.
        host_tool(command, files);
        return staging.read(archive);
    }

    // A host folder of the outside dir, emptied.
    fs::path fresh(const std::string& name) {
        const fs::path dir = outside.path() / name;
        // Leftovers must go first: a file unpacked by an earlier check could otherwise pass for a
        // result of this one. A folder that does not exist yet is no error here.
        fs::remove_all(dir);
        fs::create_directories(dir);
        return dir;
    }
};

// The extension of the parent decides the command, and the flag matters for .ARC alone: the ZIP
// and LZH rows pass true and still get PKZIP and LHA. The .EXE row gets the LHA command. The
// trailing space belongs to the result, as the archive path is joined on behind it.
TEST(MoveInCommand, ChosenByTheParentsPath) {
    const struct {
        const char* parent;
        bool pkpak;
        const char* prefix;
    } cases[] = {
        {"C:\\TOP.ARC", false, "PKARC mu "},
        {"C:\\TOP.ARC", true, "PKPAK mu "},
        {"T:\\$ZARVO$\\0\\IN.ZIP", true, "PKZIP -muPr "},
        {"T:\\$ZARVO$\\1\\MID.LZH", true, "LHA m -n2x1r2 "},
        {"C:\\PLAIN.EXE", false, "LHA m -n2x1r2 "},
    };
    for (const auto& c : cases) EXPECT_EQ(core::move_in_command(c.parent, c.pkpak), c.prefix) << c.parent;
}

TEST_F(NestedArchivesTest, QuitAtDepthThreeMovesTheChangedArchivesBackInnermostFirst) {
    // TOP.ARC > MID.LZH > SUB\IN.ZIP > DEEP.LZH; ONE.TXT is deleted at depth 3.
    const std::string deep = lzh_archive({{"ONE.TXT", "one\r\n"}, {"TWO.TXT", "two\r\n"}});
    // The archives are built from the inside out, since each needs the finished bytes of its
    // child. touch gives the packed copies a fixed date in 2000 instead of the time of the test
    // run.
    const std::string in_zip = made_by("touch -d 2000-01-01 DEEP.LZH OTHER.TXT && zip -q IN.ZIP DEEP.LZH OTHER.TXT", "IN.ZIP",
                                       {{"DEEP.LZH", deep}, {"OTHER.TXT", "other\r\n"}});
    const std::string mid = lzh_archive({{"SUB\\IN.ZIP", in_zip}, {"Y.TXT", "why\r\n"}});
    made_by("touch -d 2000-01-01 MID.LZH X.TXT && arc a TOP.ARC MID.LZH X.TXT", "TOP.ARC", {{"MID.LZH", mid}, {"X.TXT", "ex\r\n"}});
    fs::copy_file(staging.path() / "TOP.ARC", drive_c.path() / "TOP.ARC");

    // The watch function is called as the program waits for keys, so the levels gathered here
    // trace the depth through the run.
    std::vector<int> levels;
    std::string header;
    watch = [&](machine::Machine& m) {
        levels.push_back(state::program.core.level);
        // Taken at the first wait at depth 3 and then kept, because header is no longer empty;
        // later screens cannot change the verdict. The expected path leaves out the SUB directory
        // that holds IN.ZIP.
        if (state::program.core.level == 3 && header.empty())
            header = screen_shows(m, "TOP.ARC/MID.LZH/IN.ZIP/DEEP.LZH") ? "shown" : "missing";
    };
    // Each Enter opens the first member, which is the nested archive at every depth here. "d y"
    // deletes ONE.TXT and confirms it, and q is pressed while still at depth 3, so the quit itself
    // has to close three levels.
    const Outcome out = run("TOP.ARC", "Enter Enter Enter d y q");
    EXPECT_EQ(out.code, 0);
    EXPECT_EQ(header, "shown") << "the header path names every depth";
    EXPECT_EQ(*std::max_element(levels.begin(), levels.end()), 3);

    const std::vector<std::string> lines = logged();
    // The opening of the three archives and the Delete are logged before these lines, so just the
    // last three are compared.
    const std::vector<std::string> move_backs(lines.end() - 3, lines.end());
    // The archive open at depth n lies in the folder numbered n - 1: DEEP.LZH at depth 3 goes into
    // IN.ZIP under 1, which goes into MID.LZH under 0, which goes into TOP.ARC. The order matters,
    // because IN.ZIP must hold the new DEEP.LZH before it is packed into MID.LZH itself.
    EXPECT_EQ(move_backs, (std::vector<std::string>{
                              "PKZIP -muPr T:\\$ZARVO$\\1\\SUB\\IN.ZIP DEEP.LZH>nul",
                              "LHA m -n2x1r2 T:\\$ZARVO$\\0\\MID.LZH SUB\\IN.ZIP",
                              "PKARC mu C:\\TOP.ARC MID.LZH>nul",
                          }));

    // Every level as the host's own listers see it.
    const fs::path work = fresh("check");
    const fs::path top = drive_c.path() / "TOP.ARC";
    const std::string top_list = host_output("arc l " + shell_quoted(top));
    EXPECT_TRUE(contains(top_list, "MID.LZH") && contains(top_list, "X.TXT")) << top_list;
    host_output("cd " + shell_quoted(work) + " && arc x " + shell_quoted(top) + " MID.LZH");
    const std::string mid_list = host_output("lhasa l " + shell_quoted(work / "MID.LZH"));
    EXPECT_TRUE(contains(mid_list, "SUB/IN.ZIP") && contains(mid_list, "Y.TXT")) << mid_list;
    host_output("cd " + shell_quoted(work) + " && lhasa xq MID.LZH");
    // lhasa unpacks DOS names in lower case, so the host path has to be spelled that way, unlike
    // MID.LZH and DEEP.LZH, which arc and unzip write as stored.
    const fs::path zip = work / "sub" / "in.zip";
    const std::string zip_list = host_output("unzip -l " + shell_quoted(zip));
    EXPECT_TRUE(contains(zip_list, "DEEP.LZH") && contains(zip_list, "OTHER.TXT")) << zip_list;
    host_output("cd " + shell_quoted(work) + " && unzip -qo " + shell_quoted(zip) + " DEEP.LZH");
    const std::string deep_list = host_output("lhasa l " + shell_quoted(work / "DEEP.LZH"));
    EXPECT_TRUE(contains(deep_list, "TWO.TXT")) << deep_list;
    EXPECT_FALSE(contains(deep_list, "ONE.TXT")) << "the Delete made at depth 3 reached the command-line archive";
    // This prints the contents of the members without headings, so an exact match shows that
    // TWO.TXT is the one member left and that its bytes survived three repackings.
    EXPECT_EQ(host_output("lhasa pq " + shell_quoted(work / "DEEP.LZH")), "two\r\n");
}

TEST_F(NestedArchivesTest, BackSpaceFromAnUnchangedChildLeavesTheParentByteForByte) {
    drive_c.write("PARENT.LZH", lzh_archive({{"A.TXT", "a\r\n"}, {"DOC\\SUB.LZH", lzh_archive({{"X.TXT", "x"}})}}));
    const std::string before = drive_c.read("PARENT.LZH");
    // The log runs on across both passes of the loop, so the expected size grows by one extraction
    // per pass.
    std::size_t lines = 0;
    for (const char* back : {"BS", "Ctrl+H"}) {
        SCOPED_TRACE(back);
        std::vector<bool> depth_dir;
        std::vector<int> cursor;
        // At each key wait, notes whether the folder of the first nested depth exists on the host
        // and where the cursor stands.
        watch = [&](machine::Machine& m) {
            const auto host = m.dos().dos_to_host_path("T:\\$ZARVO$\\0");
            depth_dir.push_back(host && fs::exists(*host));
            cursor.push_back(state::program.catalogue.cursor_index);
        };
        // The list keeps the archive's order: A.TXT, SUB.LZH.
        const Outcome out = run("PARENT.LZH", std::string("Down Enter ") + back + " q");
        EXPECT_EQ(out.code, 0);
        lines += 1;
        // Stops here on a mismatch, since back() below needs a logged line. A move back into the
        // parent would show up as a second line.
        ASSERT_EQ(logged().size(), lines) << "nothing moved back";
        EXPECT_EQ(logged().back(), "LHA e -x1n2m1p C:\\PARENT.LZH T:\\$ZARVO$\\0\\ DOC\\SUB.LZH");
        EXPECT_EQ(drive_c.read("PARENT.LZH"), before);
        // One value for each of the four keys: the folder is missing before Down and Enter, there
        // while the child waits for the back key, and gone again before q is read.
        EXPECT_EQ(depth_dir, (std::vector<bool>{false, false, true, false}));
        EXPECT_EQ(cursor.back(), 1) << "the cursor stands on the member that was opened";
        EXPECT_EQ(state::program.core.level, 0);
    }
}

TEST_F(NestedArchivesTest, BackSpaceAfterADeleteMovesTheChildIntoItsZipParent) {
    const std::string sub = lzh_archive({{"GONE.TXT", "gone"}, {"KEEP.TXT", "keep"}});
    made_by("touch -d 2000-01-01 A.TXT SUB.LZH && zip -q OUTER.ZIP A.TXT SUB.LZH", "OUTER.ZIP", {{"A.TXT", "a"}, {"SUB.LZH", sub}});
    fs::copy_file(staging.path() / "OUTER.ZIP", drive_c.path() / "OUTER.ZIP");
    // SUB.LZH second; in it GONE.TXT first (the list keeps the archive's order).
    const Outcome out = run("OUTER.ZIP", "Down Enter d y BS q");
    EXPECT_EQ(out.code, 0);
    // The child's delete comes earlier in the log; the move into the parent is last, so the q that
    // follows at depth 0 runs no further tool.
    EXPECT_EQ(logged().back(), "PKZIP -muPr C:\\OUTER.ZIP SUB.LZH>nul");
    EXPECT_EQ(state::program.core.levels[1].modified, 0) << "cleared on the way out";
    const fs::path work = fresh("check");
    host_output("cd " + shell_quoted(work) + " && unzip -qo " + shell_quoted(drive_c.path() / "OUTER.ZIP"));
    const std::string listed = host_output("lhasa l " + shell_quoted(work / "SUB.LZH"));
    EXPECT_TRUE(contains(listed, "KEEP.TXT")) << listed;
    EXPECT_FALSE(contains(listed, "GONE.TXT")) << listed;
    // unzip -Z1 prints one name a line. The exact text shows that SUB.LZH was replaced in place,
    // not added a second time, and that A.TXT is still there.
    EXPECT_EQ(host_output("unzip -Z1 " + shell_quoted(drive_c.path() / "OUTER.ZIP")), "A.TXT\nSUB.LZH\n");
}

TEST_F(NestedArchivesTest, AnEmptiedNestedArchiveGoesFromItsParentWithoutAQuestion) {
    drive_c.write("PARENT.LZH", lzh_archive({{"A.TXT", "a"}, {"ONE.LZH", lzh_archive({{"ONLY.TXT", "only"}})}}));
    std::vector<int> levels;
    watch = [&](machine::Machine&) { levels.push_back(state::program.core.level); };
    // After the Delete at depth 1 the next key is read at depth 0 already.
    const Outcome out = run("PARENT.LZH", "Down Enter d y q");
    EXPECT_EQ(out.code, 0);
    // One level per key: Down and Enter are read at depth 0, d and y at depth 1, q at depth 0. A
    // question about removing ONE.LZH from the parent would have needed a wait of its own.
    EXPECT_EQ(levels, (std::vector<int>{0, 0, 1, 1, 0}));
    const std::vector<std::string> lines = logged();
    // The three lines are the extraction of ONE.LZH, the delete inside it and the delete of
    // ONE.LZH from its parent. No move command is among them, as there is no child left to put
    // back.
    ASSERT_EQ(lines.size(), 3u);
    EXPECT_EQ(lines[1], std::string("LHA d -n0p T:\\$ZARVO$\\0\\ONE.LZH ") + list_file);
    EXPECT_EQ(lines[2], std::string("LHA d -n2p C:\\PARENT.LZH ") + list_file) << "silently, no question";
    EXPECT_EQ(lzh_members("PARENT.LZH"), std::vector<std::string>{"A.TXT"});
}

TEST_F(NestedArchivesTest, NineDepthsOpenAndEnterAtTheNinthViewsTheMember) {
    std::string archive = lzh_archive({{"LAST.TXT", "last\r\n"}});
    const std::string innermost = archive;
    // Ten wrappings put the archive with LAST.TXT ten steps below TOP.LZH. Nine Enters reach depth
    // 9, whose one member, SUB.LZH, is that innermost archive, and the tenth Enter falls on it.
    for (int i = 0; i < 10; ++i) archive = lzh_archive({{"SUB.LZH", archive}});
    drive_c.write("TOP.LZH", archive);
    // The script stands in for a pager and copies its first argument to SEEN beside itself, so the
    // test can read from drive C: what the program handed over, even after the temporary copy is
    // gone.
    drive_c.write("PAGER.SH", "#!/bin/sh\ncp \"$1\" \"$(dirname \"$0\")/SEEN\"\n");
    fs::permissions(drive_c.path() / "PAGER.SH", fs::perms::owner_all);
    std::string keys;
    for (int i = 0; i < 10; ++i) keys += "Enter ";
    // The archive open at depth 9 lies in folder 8. The member to view goes straight into
    // T:\$ZARVO$\, not into a numbered folder as an archive to be opened would.
    const std::string view_line = "LHA e -x0n2m1p T:\\$ZARVO$\\8\\SUB.LZH T:\\$ZARVO$\\ SUB.LZH ";

    // With a pager: the line names the member's copy.
    int deepest = 0;
    watch = [&](machine::Machine&) { deepest = std::max<int>(deepest, state::program.core.level); };
    Outcome out = run(std::vector<std::string>{"TOP.LZH", "/PC:\\PAGER.SH"}, keys + "q");
    EXPECT_EQ(out.code, 0);
    EXPECT_EQ(deepest, 9);
    std::vector<std::string> lines = logged();
    // Guards the index below: with fewer than two lines, size() - 2 would wrap round to a huge
    // unsigned number.
    ASSERT_GE(lines.size(), 2u);
    EXPECT_EQ(lines[lines.size() - 2], view_line);
    EXPECT_EQ(lines.back(), "C:\\PAGER.SH T:\\$ZARVO$\\SUB.LZH");
    // The pager saw the member listed at depth 9: the innermost archive.
    EXPECT_EQ(drive_c.read("SEEN"), innermost);

    // With the viewer: the member's bytes, LAST.TXT's header among them, on screen.
    bool shown = false;
    watch = [&](machine::Machine& m) {
        if (state::program.core.level == 9 && screen_shows(m, "LAST.TXT")) shown = true;
    };
    out = run("TOP.LZH", keys + "Esc q");
    EXPECT_EQ(out.code, 0);
    EXPECT_TRUE(shown);
    // Without a pager the extraction is the last command logged, so the viewer was shown by the
    // program itself and not by an outside tool.
    EXPECT_EQ(logged().back(), view_line);
}

TEST_F(NestedArchivesTest, AMemberWhosePathOrLineWouldNotFitIsNotOpened) {
    // Each step adds 9 bytes, so seven directories and "SUB.LZH" make 63 + 7 = 70 bytes, and six
    // make 54 + 7 = 61.
    const auto dirs = [](int n) {
        std::string d;
        for (int i = 0; i < n; ++i) d += "DIRECTRY\\";
        return d;
    };
    const std::string sub = lzh_archive({{"X.TXT", "x"}});
    const struct {
        const char* what;
        std::string archive;
        const char* keys;  // up to the member that is not opened
        int depth;         // where the run stays
        const char* message;
    } cases[] = {
        // The child path T:\$ZARVO$\0\ and 70 bytes: over its 80-byte field.
        {"path", lzh_archive({{dirs(7) + "SUB.LZH", sub}}), "Enter", 0, "パスが長すぎるので開けません:"},
        // Both paths fit, but the extraction at depth 1 is over 123 characters.
        {"line", lzh_archive({{dirs(6) + "MID.LZH", lzh_archive({{dirs(6) + "SUB.LZH", sub}})}}), "Enter Enter", 1,
         "コマンド行に入りきらないので渡せません:"},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.what);
        drive_c.write("PARENT.LZH", c.archive);
        const std::size_t lines_before = logged().size();
        bool told = false;
        // No real depth is -1, so a message that never appears fails the level check too.
        int level = -1;
        watch = [&](machine::Machine& m) {
            if (screen_shows(m, c.message)) {
                told = true;
                level = state::program.core.level;
            }
        };
        const Outcome out = run("PARENT.LZH", std::string(c.keys) + " Space q");
        EXPECT_EQ(out.code, 0);
        EXPECT_TRUE(told);
        EXPECT_EQ(level, c.depth);
        // One extraction is logged for each depth that did open: none in the first case, one in
        // the second. The refused member must add nothing.
        EXPECT_EQ(logged().size(), lines_before + static_cast<std::size_t>(c.depth)) << "nothing more extracted";
    }
}

TEST_F(NestedArchivesTest, AChildTheParentDidNotTakeIsKeptAndTheUserTold) {
    const std::string sub = lzh_archive({{"GONE.TXT", "gone"}, {"KEEP.TXT", "keep"}});
    drive_c.write("PARENT.LZH", lzh_archive({{"A.TXT", "a"}, {"SUB.LZH", sub}}));
    const std::string before = drive_c.read("PARENT.LZH");
    bool told = false;
    int marked = -1;
    watch = [&](machine::Machine& m) {
        // Once the Delete has changed the child, the parent turns read-only:
        // the tool refuses to move the child in.
        if (state::program.core.level == 1 && state::program.core.levels[1].modified == 1)
            fs::permissions(drive_c.path() / "PARENT.LZH", fs::perms::owner_read);
        // The message and the path of the kept file must stand on the same screen. The mark is
        // read at that moment, before Space closes the message.
        if (screen_shows(m, "圧縮ファイルに戻らなかったので残しました:") && screen_shows(m, "C:\\SUB.LZH")) {
            told = true;
            marked = state::program.core.levels[1].modified;
        }
    };
    const Outcome out = run("PARENT.LZH", "Down Enter d y BS Space q");
    EXPECT_EQ(out.code, 0);
    EXPECT_EQ(logged().back(), "LHA m -n2x1r2 C:\\PARENT.LZH SUB.LZH");
    EXPECT_TRUE(told);
    // A move that succeeds clears this field, as the Back Space test with the ZIP parent shows;
    // here the change never reached the parent, so it stays 1.
    EXPECT_EQ(marked, 1) << "the depth stays marked";
    EXPECT_EQ(drive_c.read("PARENT.LZH"), before);
    // DOS makes new host names in lower case.
    ASSERT_TRUE(drive_c.exists("sub.lzh")) << "kept beside the command-line archive";
    EXPECT_EQ(lzh_members("sub.lzh"), std::vector<std::string>{"KEEP.TXT"}) << "with the change made in it";
}

TEST_F(NestedArchivesTest, AnUnreadableNestedArchiveEndsTheRunAfterTheChangedDepthsAboveWentBack) {
    const std::string mid = lzh_archive({{"BAD.LZH", "not an archive at all"}, {"X.TXT", "x"}});
    drive_c.write("TOP.LZH", lzh_archive({{"MID.LZH", mid}}));
    // X.TXT is deleted at depth 1, then BAD.LZH is opened; Space closes the reader's box.
    const Outcome out = run("TOP.LZH", "Enter Down d y Up Enter Space");
    EXPECT_EQ(out.code, 1);
    EXPECT_EQ(logged().back(), "LHA m -n2x1r2 C:\\TOP.LZH MID.LZH");
    const fs::path work = fresh("check");
    host_output("cd " + shell_quoted(work) + " && lhasa xq " + shell_quoted(drive_c.path() / "TOP.LZH"));
    const std::string listed = host_output("lhasa l " + shell_quoted(work / "mid.lzh"));
    // BAD.LZH could not be opened but is still a member: the failure costs the user neither that
    // file nor the earlier Delete.
    EXPECT_TRUE(contains(listed, "BAD.LZH")) << listed;
    EXPECT_FALSE(contains(listed, "X.TXT")) << "the Delete at depth 1 reached the command-line archive";
}

TEST_F(NestedArchivesTest, TheSampleArchivesInnerArchivesOpenAndCloseUnchanged) {
    // The run works on a copy, so the sample in the source tree cannot be changed by it.
    fs::copy_file(ZARVO_SOURCE_DIR "/samples/DEMO.LZH", drive_c.path() / "DEMO.LZH");
    const std::string before = drive_c.read("DEMO.LZH");
    std::vector<std::string> headers;
    watch = [&](machine::Machine& m) {
        // The same header is seen at several waits in a row, so a repeat of the last one is
        // dropped and the list holds the order of visits.
        for (const char* h : {"DEMO.LZH/INNER.ZIP", "DEMO.LZH/NESTED.LZH"})
            if (screen_shows(m, h) && (headers.empty() || headers.back() != h)) headers.emplace_back(h);
    };
    // Five Downs reach the sixth member, INNER.ZIP. Back Space leaves the cursor there, so a
    // single Down is enough for NESTED.LZH, and q then quits from inside it.
    const Outcome out = run("DEMO.LZH", "Down Down Down Down Down Enter BS Down Enter q");
    EXPECT_EQ(out.code, 0);
    EXPECT_EQ(headers, (std::vector<std::string>{"DEMO.LZH/INNER.ZIP", "DEMO.LZH/NESTED.LZH"}));
    // Both children are unpacked into folder 0, one after the other. No move command follows
    // either, since neither was changed.
    EXPECT_EQ(logged(), (std::vector<std::string>{"LHA e -x1n2m1p C:\\DEMO.LZH T:\\$ZARVO$\\0\\ INNER.ZIP",
                                                  "LHA e -x1n2m1p C:\\DEMO.LZH T:\\$ZARVO$\\0\\ NESTED.LZH"}));
    EXPECT_EQ(drive_c.read("DEMO.LZH"), before);
}

}  // namespace
