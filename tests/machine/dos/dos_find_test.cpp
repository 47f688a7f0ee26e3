/*
 * Checks DOS directory searches on real host directories: which entries an attribute byte lets
 * through, under which names and in what order they come, and how links, deletions and changes on
 * the host affect a walk. A search begins with find_first, which fills a FindData; the same object
 * goes to each find_next, which puts the next entry in its place until a result other than ok ends
 * the walk. Separate searches need separate FindData objects. One helper collects a whole search
 * as names, and the other combines searching with deleting, as a program would that removes a
 * tree.
 */
#include <gtest/gtest.h>

#include <sys/stat.h>

#include "machine/display/sjis.hpp"
#include "machine/dos/dos_names.hpp"
#include "machine/dos/dos_test_support.hpp"

using namespace machine;
using dos_test::DosMachine;
namespace fs = std::filesystem;

namespace {

// Gives the names in the order found. A search that fails at once also returns an empty list, so
// first is there to tell the cases apart; it gets the result of find_first only, not the one that
// ended the walk.
std::vector<std::string> find_all(Dos& dos, const std::string& pattern, std::uint8_t attributes, DosError* first = nullptr) {
    std::vector<std::string> names;
    FindData f;
    DosError e = dos.find_first(pattern, attributes, f);
    if (first) *first = e;
    while (e == DosError::ok) {
        names.emplace_back(f.name);
        e = dos.find_next(f);
    }
    return names;
}

// The program's own walk that removes a tree through DOS: find with 37h,
// directories first emptied then removed (skipping "." and ".."), files
// made writable and deleted.
bool remove_through_dos(Dos& dos, const std::string& dir) {
    // Each level of the recursion has its own search, so the walk of a subdirectory does not
    // disturb the one above it.
    FindData f;
    for (DosError e = dos.find_first(dir + "\\*.*", dos_attr::all, f); e == DosError::ok; e = dos.find_next(f)) {
        const std::string name = dosname::lookup_form(f.name);
        const std::string full = dir + "\\" + name;
        // A link to a directory comes without this bit and so goes to unlink, never into the
        // recursion. Files get attributes 0 first because unlink refuses a read-only file.
        if (f.attrib & dos_attr::directory) {
            if (name[0] == '.') continue;
            // The order matters: rmdir refuses a directory that still has entries. The first
            // failure ends the whole walk.
            if (!remove_through_dos(dos, full) || dos.rmdir(full) != DosError::ok) return false;
        } else if (dos.set_attributes(full, 0) != DosError::ok || dos.unlink(full) != DosError::ok) {
            return false;
        }
    }
    return true;
}

}  // namespace

TEST(DosFind, AttributeByteDecidesWhichEntriesCome) {
    DosMachine dm;
    dm.tree.file("FILE.TXT", "12345");
    dm.tree.file("RO.TXT");
    fs::permissions(dm.tree / "RO.TXT", fs::perms::owner_write | fs::perms::group_write | fs::perms::others_write,
                    fs::perm_options::remove);
    dm.tree.file(".hidden");
    dm.tree.dir("SUBDIR");
    dm.tree.dir(".hdir");
    // A FIFO is neither a plain file nor a directory, and DOS shows it as a system file.
    ASSERT_EQ(mkfifo((dm.tree / "PIPE").c_str(), 0644), 0);
    const std::string hdir = dosname::alias(".hdir");
    const std::string hidden = dosname::alias(".hidden");
    // In the order of the host names: .hdir .hidden FILE.TXT PIPE RO.TXT SUBDIR.
    struct Case {
        // The hidden, system and directory bits add such entries to the ordinary files, while
        // read-only and archive change nothing: 00h, 01h and 20h find the same two. An entry needs
        // all of its special bits: .hdir is hidden and a directory, so neither 02h nor 10h finds
        // it, but 12h does. Bit 08h limits the search to the label only when it stands alone, so
        // 3Fh finds what 37h does.
        std::uint8_t attributes;
        std::vector<std::string> names;
    } cases[] = {
        {0x00, {"FILE.TXT", "RO.TXT"}},
        {0x01, {"FILE.TXT", "RO.TXT"}},
        {0x20, {"FILE.TXT", "RO.TXT"}},
        {0x02, {hidden, "FILE.TXT", "RO.TXT"}},
        {0x04, {"FILE.TXT", "PIPE", "RO.TXT"}},
        {0x10, {"FILE.TXT", "RO.TXT", "SUBDIR"}},
        {0x12, {hdir, hidden, "FILE.TXT", "RO.TXT", "SUBDIR"}},
        {0x31, {"FILE.TXT", "RO.TXT", "SUBDIR"}},
        {0x37, {hdir, hidden, "FILE.TXT", "PIPE", "RO.TXT", "SUBDIR"}},
        {0x3F, {hdir, hidden, "FILE.TXT", "PIPE", "RO.TXT", "SUBDIR"}},
        {0x08, {}},  // the volume label alone, and there is none
    };
    for (const auto& c : cases)
        EXPECT_EQ(find_all(dm.dos(), "X:\\*.*", c.attributes), c.names) << "attributes " << int(c.attributes);

    FindData f;
    ASSERT_EQ(dm.dos().find_first("X:\\FILE.TXT", 0, f), DosError::ok);
    EXPECT_EQ(f.attrib, dos_attr::archive);
    EXPECT_EQ(f.size, 5u);
    EXPECT_NE(f.wr_date, 0);
    ASSERT_EQ(dm.dos().find_first("X:\\RO.TXT", 0, f), DosError::ok);
    EXPECT_EQ(f.attrib, dos_attr::archive | dos_attr::read_only);
    // An exact name is filtered as well, so the search must ask for hidden entries to get this
    // one.
    ASSERT_EQ(dm.dos().find_first("X:\\" + hidden, dos_attr::hidden, f), DosError::ok);
    EXPECT_EQ(f.attrib, dos_attr::archive | dos_attr::hidden);
    ASSERT_EQ(dm.dos().find_first("X:\\PIPE", dos_attr::system, f), DosError::ok);
    EXPECT_EQ(f.attrib, dos_attr::archive | dos_attr::system);
    FileHandle h;
    // Opening a FIFO for reading normally waits for a writer. There is none here, so an open that
    // reached that point would hang the test.
    EXPECT_EQ(dm.dos().open("X:\\PIPE", OpenMode::read, h), DosError::access_denied) << "never blocks on a FIFO";
}

TEST(DosFind, SubdirectoriesListDotEntriesFirst) {
    DosMachine dm;
    dm.tree.file("SUB/B.TXT");
    dm.tree.dir("SUB/A");
    EXPECT_EQ(find_all(dm.dos(), "X:\\SUB\\*.*", dos_attr::directory),
              (std::vector<std::string>{".", "..", "A", "B.TXT"}));
    // The dot entries are directories, so they vanish together with A when the directory bit is
    // not asked for.
    EXPECT_EQ(find_all(dm.dos(), "X:\\SUB\\*.*", 0), (std::vector<std::string>{"B.TXT"}));
    EXPECT_EQ(find_all(dm.dos(), "X:\\*.*", dos_attr::directory), (std::vector<std::string>{"SUB"}))
        << "a drive's root has no dot entries";
}

TEST(DosFind, NoMatchAndEnd) {
    DosMachine dm;
    dm.tree.file("A.TXT");
    // A pattern with wildcards that matches nothing gives no_more_files, while a plain name gives
    // file_not_found. TOOLONGNAME.* has a wildcard but still gives file_not_found, as its first
    // part is longer than eight characters.
    struct Case {
        const char* pattern;
        DosError expected;
    } cases[] = {
        {"X:\\*.DOC", DosError::no_more_files},
        {"X:\\B.TXT", DosError::file_not_found},
        {"X:\\NODIR\\*.*", DosError::path_not_found},
        {"X:\\A.TXT\\*.*", DosError::path_not_found},
        {"Q:\\*.*", DosError::invalid_drive},
        {"X:\\TOOLONGNAME.*", DosError::file_not_found},
    };
    for (const auto& c : cases) {
        FindData f;
        EXPECT_EQ(dm.dos().find_first(c.pattern, dos_attr::all, f), c.expected) << c.pattern;
    }
    FindData f;
    ASSERT_EQ(dm.dos().find_first("X:\\*.*", 0, f), DosError::ok);
    // The end of a search is stable: asking again gives the same result and does not start over.
    EXPECT_EQ(dm.dos().find_next(f), DosError::no_more_files);
    EXPECT_EQ(dm.dos().find_next(f), DosError::no_more_files);
}

TEST(DosFind, SearchesRunSideBySideAndSurviveDeletion) {
    DosMachine dm;
    for (const char* n : {"A1", "A2", "A3", "B1", "B2"}) dm.tree.file(n);
    Dos& dos = dm.dos();
    FindData a, b;
    ASSERT_EQ(dos.find_first("X:\\A*", 0, a), DosError::ok);
    ASSERT_EQ(dos.find_first("X:\\B*", 0, b), DosError::ok);
    // The names are copied, since find_next overwrites them in a and b.
    std::vector<std::string> seen{a.name, b.name};
    // Deleting what was found does not make the search skip the next one.
    ASSERT_EQ(dos.unlink(std::string("X:\\") + a.name), DosError::ok);
    // With A1 gone, a search that only counted entries would now land on A3. It has to give A2.
    ASSERT_EQ(dos.find_next(a), DosError::ok);
    seen.emplace_back(a.name);
    ASSERT_EQ(dos.find_next(b), DosError::ok);
    seen.emplace_back(b.name);
    ASSERT_EQ(dos.find_next(a), DosError::ok);
    seen.emplace_back(a.name);
    EXPECT_EQ(seen, (std::vector<std::string>{"A1", "B1", "A2", "B2", "A3"}));
    EXPECT_EQ(dos.find_next(a), DosError::no_more_files);
    EXPECT_EQ(dos.find_next(b), DosError::no_more_files);
}

TEST(DosFind, FirstByteE5ComesAs05AndIsAcceptedEitherWay) {
    DosMachine dm;
    // E5h is the first byte of a two-byte character here, and the host file carries the same
    // character in UTF-8.
    const auto host_name = cp932_to_utf8("\xe5\x40.TXT");
    ASSERT_TRUE(host_name);
    dm.tree.file(*host_name, "k");
    FindData f;
    ASSERT_EQ(dm.dos().find_first("X:\\*.TXT", 0, f), DosError::ok);
    // In a DOS directory E5h as first byte marks a deleted entry, so a name that really starts
    // with it is given with 05h instead.
    EXPECT_EQ(std::string(f.name), "\x05\x40.TXT");
    FileHandle h;
    for (const char* path : {"X:\\\x05\x40.TXT", "X:\\\xe5\x40.TXT"}) {
        ASSERT_EQ(dm.dos().open(path, OpenMode::read, h), DosError::ok) << path;
        dm.dos().close(h);
    }
}

TEST(DosFind, AnExactLongHostNameFindsItsAlias) {
    DosMachine dm;
    dm.tree.file("long_name.txt", "x");
    FindData f;
    // The pattern does not fit 8.3, yet it is accepted because a host file has exactly this name;
    // the result still carries the alias.
    ASSERT_EQ(dm.dos().find_first("X:\\long_name.txt", 0, f), DosError::ok);
    EXPECT_EQ(std::string(f.name), dosname::alias("long_name.txt"));
}

TEST(DosFind, TheHostRootShowsNoPseudoFileSystems) {
    DosMachine dm;
    const auto names = find_all(dm.dos(), "C:\\*.*", dos_attr::all);
    EXPECT_FALSE(names.empty());
    for (const char* pseudo : {"PROC", "SYS", "DEV", "RUN"})
        EXPECT_EQ(std::count(names.begin(), names.end(), pseudo), 0) << pseudo;
    FindData f;
    // Leaving PROC out of the listing is not enough: a path that names it directly must fail too.
    EXPECT_EQ(dm.dos().find_first("C:\\PROC\\*.*", dos_attr::all, f), DosError::path_not_found);
}

// A link is an entry of its own: find shows it as a file, so a walk over
// find results never enters it, and removing it removes the link only.
TEST(DosFind, LinksAreFilesToWalksAndAreRemovedAsLinks) {
    dos_test::TempTree outside;
    outside.file("KEEP/PRECIOUS.TXT", "keep me");
    DosMachine dm;
    dm.tree.file("TREE/SUB/F.TXT", "f");
    dm.tree.file("TREE/RO.TXT", "r");
    fs::permissions(dm.tree / "TREE/RO.TXT", fs::perms::owner_write, fs::perm_options::remove);
    // Three kinds of link: to a directory, to a file, and to a target that does not exist. The
    // targets of the first two lie in a separate tree, so damage to them can be seen after the
    // walk.
    fs::create_directory_symlink(outside / "KEEP", dm.tree / "TREE/SUB/OUTDIR");
    fs::create_symlink(outside / "KEEP/PRECIOUS.TXT", dm.tree / "TREE/OUTFILE");
    fs::create_symlink(dm.tree / "NOWHERE", dm.tree / "TREE/DANGLING");
    Dos& dos = dm.dos();
    FindData f;
    ASSERT_EQ(dos.find_first("X:\\TREE\\SUB\\OUTDIR", dos_attr::all, f), DosError::ok);
    EXPECT_EQ(f.attrib & dos_attr::directory, 0) << "a link to a directory is not shown as one";
    // As the link does not count as a directory, rmdir refuses it and it has to go by unlink.
    EXPECT_EQ(dos.rmdir("X:\\TREE\\SUB\\OUTDIR"), DosError::path_not_found);
    ASSERT_EQ(dos.find_first("X:\\TREE\\OUTFILE", 0, f), DosError::ok);
    EXPECT_EQ(f.size, 7u) << "a link to a file shows the file's size";

    // The walk clears attributes before each unlink, so that call must give ok for links as well,
    // even for DANGLING, which has no target. It empties TREE but leaves the directory itself to
    // the rmdir below.
    ASSERT_TRUE(remove_through_dos(dos, "X:\\TREE"));
    ASSERT_EQ(dos.rmdir("X:\\TREE"), DosError::ok);
    EXPECT_FALSE(dm.tree.exists("TREE"));
    EXPECT_EQ(outside.read("KEEP/PRECIOUS.TXT"), "keep me");
    EXPECT_TRUE(fs::is_directory(outside / "KEEP"));
}

TEST(DosFind, TheTemporaryDriveGoesAtTheEndButNotWhatItsLinksPointAt) {
    dos_test::TempTree outside;
    outside.file("KEEP/PRECIOUS.TXT", "keep me");
    // Kept outside the block because the path is checked after the Machine is gone.
    std::string temp_root;
    {
        MachineConfig cfg;
        // Declared before the Machine, so it is destroyed after it and drive D: has its directory
        // throughout.
        dos_test::TempTree home;
        cfg.dos.drives = {{'D', home.str()}};
        Machine m(cfg);
        // T: is not among the configured drives; the Machine provides it by itself.
        temp_root = m.dos().drive_host_directory('T' - 'A');
        ASSERT_FALSE(temp_root.empty());
        EXPECT_TRUE(fs::is_directory(temp_root));
        EXPECT_EQ(fs::status(temp_root).permissions() & (fs::perms::group_all | fs::perms::others_all), fs::perms::none)
            << "private to this user";
        ASSERT_EQ(m.dos().mkdir("T:\\WORK"), DosError::ok);
        FileHandle h;
        // A read-only file is left behind on purpose, since the removal must not stop at it.
        ASSERT_EQ(m.dos().create("T:\\WORK\\A.TXT", dos_attr::read_only, h), DosError::ok);
        m.dos().close(h);
        // The directory made as WORK has the lower case name work on the host.
        fs::create_directory_symlink(outside / "KEEP", fs::path(temp_root) / "work/LINK");
        fs::create_symlink(outside / "KEEP/PRECIOUS.TXT", fs::path(temp_root) / "FILELINK");
    }
    // Uses symlink_status so that a link left at this path would count as still there, even one
    // without a target.
    EXPECT_FALSE(fs::exists(fs::symlink_status(temp_root)));
    EXPECT_EQ(outside.read("KEEP/PRECIOUS.TXT"), "keep me");
}

// Files that another program makes or removes behind DOS's back show at the
// next search, however soon it comes, and an alias stays what it was.
TEST(DosFind, ChangesMadeOnTheHostShowAtOnce) {
    DosMachine dm;
    dm.tree.file("long_name.txt");
    Dos& dos = dm.dos();
    const std::string alias = dosname::alias("long_name.txt");
    // Searches once before the host changes, so that a listing kept from this search would show up
    // as out of date below.
    EXPECT_EQ(find_all(dos, "X:\\*.*", 0), (std::vector<std::string>{alias}));
    dm.tree.file("A.TXT");
    // The new name begins with the whole of the first one, yet it gets an alias of its own and the
    // first keeps the alias it had.
    dm.tree.file("long_name.txt.bak");
    EXPECT_EQ(find_all(dos, "X:\\*.*", 0),
              (std::vector<std::string>{"A.TXT", alias, dosname::alias("long_name.txt.bak")}));
    fs::remove(dm.tree / "A.TXT");
    // The alias keeps the extension TXT, so it matches, while the .bak file does not.
    EXPECT_EQ(find_all(dos, "X:\\*.TXT", 0), (std::vector<std::string>{alias}));
}
