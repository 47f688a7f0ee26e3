// The self-extracting files that LHA s writes, run on a real DOS: DOSBox,
// with a scratch directory mounted as C:. What they extract is compared with
// the archived members byte for byte.
#include <gtest/gtest.h>
#include <sys/wait.h>
#include <unistd.h>

#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <map>
#include <random>
#include <string>
#include <vector>

#include "catalogue/byte_source.hpp"
#include "catalogue/lzh_reader.hpp"
#include "machine/dos/dos_test_support.hpp"
#include "machine/tools/lzh_writer.hpp"
#include "machine/tools/stand_in_archivers.hpp"
#include "machine/tools/stand_in_test_support.hpp"

using namespace machine;
using namespace stand_in_test;
namespace fs = std::filesystem;

namespace {

std::vector<std::uint8_t> bytes_of(std::string_view s) { return {s.begin(), s.end()}; }
std::string text_of(std::span<const std::uint8_t> b) { return {b.begin(), b.end()}; }

// One member and how to pack it. archive_of hands `method` to the encoder and uses `level` to
// decide whether the finished member gets an older header.
struct Stored {
    lzh::Member member;
    lzh::Method method = lzh::Method::lh5;
    int level = 2;
};

Stored file(std::string name, std::string data, lzh::Method method = lzh::Method::lh5) {
    lzh::Member m;
    m.name = std::move(name);
    m.data = bytes_of(data);
    m.time = 1700000000;
    return {std::move(m), method};
}

Stored directory(std::string name) {
    Stored s = file(std::move(name), "");
    s.member.directory = true;
    s.member.attributes = lzh::attr_directory;
    return s;
}

// A member our writer encoded, headed again at level 0 or 1 as older tools
// wrote them: level 0 with the whole path as its name, level 1 with the
// directory in an extended header, which its packed size counts.
std::vector<std::uint8_t> with_old_header(std::span<const std::uint8_t> level2, int level) {
    const std::vector<std::uint8_t> one(level2.begin(), level2.end());
    // scan_archive gets a complete archive of one member, closed by the same zero byte that
    // archive_of writes, so that entry 0 describes exactly this member. at(0) throws if the scan
    // finds nothing.
    std::vector<std::uint8_t> with_end = one;
    with_end.push_back(0);
    const lzh::Entry e = lzh::scan_archive(with_end).entries.at(0);
    std::string name = e.path, dir;
    if (level == 1) {
        const std::size_t cut = name.rfind('\\');
        if (cut != std::string::npos) {
            dir = name.substr(0, cut + 1);
            std::replace(dir.begin(), dir.end(), '\\', '\xFF');
            name = name.substr(cut + 1);
        }
    }
    std::vector<std::uint8_t> ext;
    if (!dir.empty()) {
        ext.push_back(0x02);
        ext.insert(ext.end(), dir.begin(), dir.end());
        ext.push_back(0);
        ext.push_back(0);
    }
    auto put = [](std::vector<std::uint8_t>& v, std::uint32_t x, int bytes) {
        for (int i = 0; i < bytes; ++i) v.push_back(static_cast<std::uint8_t>(x >> (8 * i)));
    };
    std::vector<std::uint8_t> h = {0, 0};
    h.insert(h.end(), e.method.begin(), e.method.end());
    put(h, static_cast<std::uint32_t>(e.data_size + ext.size()), 4);
    put(h, e.original_size, 4);
    // Packed DOS time and date: 12 << 11 is 6000h, and 45 years after 1980 give 45 << 9 | 1 << 5 |
    // 1 = 5A21h.
    put(h, 0x6000, 2);  // 12:00
    put(h, 0x5A21, 2);  // 2025-01-01
    h.push_back(0x20);
    h.push_back(static_cast<std::uint8_t>(level));
    h.push_back(static_cast<std::uint8_t>(name.size()));
    h.insert(h.end(), name.begin(), name.end());
    put(h, e.crc, 2);
    if (level == 1) {
        h.push_back('M');
        put(h, static_cast<std::uint32_t>(ext.size()), 2);
    }
    // Size and checksum leave out their own two bytes, and both must be taken before `ext` is
    // appended because the extended header does not count. At level 1 with the name ONE.TXT the
    // size is 25 + 7 = 32. One byte holds it, so names here have to be short.
    h[0] = static_cast<std::uint8_t>(h.size() - 2);
    unsigned sum = 0;
    for (std::size_t i = 2; i < h.size(); ++i) sum += h[i];
    h[1] = static_cast<std::uint8_t>(sum);
    h.insert(h.end(), ext.begin(), ext.end());
    h.insert(h.end(), one.begin() + static_cast<std::ptrdiff_t>(e.header_size), one.end());
    return h;
}

// Members keep the order of the list, which tests rely on when they index entries. The final zero
// stands where the next header would begin and ends the archive.
std::vector<std::uint8_t> archive_of(const std::vector<Stored>& members) {
    std::vector<std::uint8_t> out;
    for (const Stored& s : members) {
        auto bytes = lzh::encode_member(s.member, s.method);
        if (s.level != 2) bytes = with_old_header(bytes, s.level);
        out.insert(out.end(), bytes.begin(), bytes.end());
    }
    out.push_back(0);
    return out;
}

Stored at_level(int level, Stored s) {
    s.level = level;
    return s;
}

// The fixed seed gives the same words on each call, so a short text is the beginning of a longer
// one. resize cuts off what the last line has too much, so the text may stop in mid-word.
std::string text_lines(std::size_t size) {
    std::mt19937 random(3);
    static const char* words[] = {"archive", "member", "extract", "directory", "window", "code",
                                  "length",  "table",  "block",   "position",  "DOS",    "file"};
    std::string out;
    for (int line = 1; out.size() < size; ++line) {
        out += std::to_string(line) + ":";
        for (int w = 0; w < 9; ++w) out += std::string(" ") + words[random() % 12];
        out += "\r\n";
    }
    out.resize(size);
    return out;
}

std::string random_bytes(std::size_t size, unsigned seed) {
    std::mt19937 random(seed);
    std::string out(size, '\0');
    for (char& c : out) c = static_cast<char>(random());
    return out;
}

// Random bytes twice over: only a window as long as `size` finds the repeat.
std::string repeated_block(std::size_t size) {
    // The second copy starts `size` bytes after the first. A distance of 30000 lies beyond the 8
    // KiB window of -lh5- but inside the 32 KiB of -lh6-; 65000 needs the 64 KiB of -lh7-.
    const std::string block = random_bytes(size, 9);
    return block + block + text_lines(20000);
}

std::string find_dosbox() {
    const char* path = std::getenv("PATH");
    std::string dirs = path ? path : "/usr/bin:/bin";
    std::size_t start = 0;
    // With "/usr/bin:/bin", 13 characters long, the rounds start at 0 and 9, and the next start,
    // 14, ends the loop. An empty element gives plain "dosbox", which means the current directory.
    while (start <= dirs.size()) {
        std::size_t end = dirs.find(':', start);
        if (end == std::string::npos) end = dirs.size();
        const fs::path candidate = fs::path(dirs.substr(start, end - start)) / "dosbox";
        if (::access(candidate.c_str(), X_OK) == 0) return candidate.string();
        start = end + 1;
    }
    return {};
}

// `exit_code` stays -1 when the batch left no RC.TXT, so tests assert `finished` before they look
// at the other two.
struct DosRun {
    bool finished = false;  // DOSBox ran to the end of the batch
    int exit_code = -1;     // the program's, as IF ERRORLEVEL sees it
    std::string output;     // its standard output (Shift-JIS)
};

// Runs C:\A.EXE in C:\OUT of `scratch` under DOSBox, its input from
// `input` when given.
DosRun run_in_dosbox(const std::string& dosbox, const fs::path& scratch, const std::string& input = {}) {
    // A directory apart from `scratch`, so that DOSBox's settings and log do not turn up on drive
    // C:. It has to live until DOSBox has ended.
    dos_test::TempTree home;
    const fs::path conf = home / "dosbox.conf";
    std::ofstream(conf) << "[sdl]\nfullscreen=false\n[dosbox]\nmemsize=16\n[cpu]\ncore=auto\ncycles=max\n"
                           "[mixer]\nnosound=true\n[sblaster]\nsbtype=none\n[gus]\ngus=false\n"
                           "[speaker]\npcspeaker=false\ntandy=off\n[dos]\nxms=false\nems=false\numb=false\n";
    // The output goes to the root of C:, outside OUT, where tree_below would otherwise count it as
    // an extracted file.
    std::string run = "@ECHO OFF\r\nCD OUT\r\nC:\\A.EXE > C:\\OUT.TXT";
    if (!input.empty()) {
        std::ofstream(scratch / "IN.TXT", std::ios::binary) << input;
        run += " < C:\\IN.TXT";
    }
    run += "\r\n";
    // IF ERRORLEVEL n holds for n and every higher code, so the highest is asked first: code 2
    // fails the test for 3 and jumps to E2. Asked upwards, it would already match 1. A code above
    // 3 is reported as 3.
    for (int code = 3; code >= 1; --code)
        run += "IF ERRORLEVEL " + std::to_string(code) + " GOTO E" + std::to_string(code) + "\r\n";
    // Reached when no test matched, so the code was 0. Each path writes RC.TXT after the program
    // has returned, which makes the file the sign that the batch got past it.
    run += "ECHO 0> C:\\RC.TXT\r\nGOTO END\r\n";
    for (int code = 1; code <= 3; ++code)
        run += ":E" + std::to_string(code) + "\r\nECHO " + std::to_string(code) + "> C:\\RC.TXT\r\nGOTO END\r\n";
    run += ":END\r\n";
    std::ofstream(scratch / "RUN.BAT", std::ios::binary) << run;

    const std::string mount = "mount c \"" + scratch.string() + "\"";
    // `timeout` turns a hang into a failed run after 300 seconds. CALL returns from the batch to
    // the commands behind it, so that `exit` can close DOSBox.
    std::vector<std::string> argv = {"timeout", "300",  dosbox, "-conf", conf.string(), "-c", mount,
                                     "-c",      "c:",   "-c",   "CALL RUN.BAT",          "-c", "exit"};
    const pid_t pid = fork();
    if (pid == 0) {
        ::setenv("SDL_VIDEODRIVER", "dummy", 1);
        ::setenv("SDL_AUDIODRIVER", "dummy", 1);
        ::setenv("HOME", home.str().c_str(), 1);
        freopen((home / "dosbox.log").c_str(), "w", stdout);
        freopen((home / "dosbox.log").c_str(), "a", stderr);
        std::vector<char*> args;
        for (std::string& a : argv) args.push_back(a.data());
        args.push_back(nullptr);
        execvp(args[0], args.data());
        // Reached only if execvp failed. _exit ends the child without flushing the stream buffers
        // it inherited from the test process, and 127 makes `finished` false.
        _exit(127);
    }
    int status = 0;
    waitpid(pid, &status, 0);
    DosRun result;
    const auto read = [&](const char* name) {
        std::ifstream in(scratch / name, std::ios::binary);
        return std::string(std::istreambuf_iterator<char>(in), {});
    };
    const std::string rc = read("RC.TXT");
    // Both halves are needed: the status catches the timeout and a failed start, RC.TXT catches a
    // DOSBox that closed normally without completing the batch.
    result.finished = WIFEXITED(status) && WEXITSTATUS(status) == 0 && !rc.empty();
    if (!rc.empty()) result.exit_code = rc[0] - '0';
    result.output = read("OUT.TXT");
    // A second run in the same scratch directory must not read this run's results. A.EXE and OUT
    // stay, and removing an IN.TXT that was not written is no error.
    fs::remove(scratch / "RC.TXT");
    fs::remove(scratch / "OUT.TXT");
    fs::remove(scratch / "IN.TXT");
    fs::remove(scratch / "RUN.BAT");
    return result;
}

// Everything below `root`: files with their bytes, directories with "/".
std::map<std::string, std::string> tree_below(const fs::path& root) {
    std::map<std::string, std::string> out;
    for (const auto& e : fs::recursive_directory_iterator(root)) {
        const std::string rel = fs::relative(e.path(), root).string();
        if (e.is_directory()) {
            out[rel + "/"] = "";
        } else {
            std::ifstream in(e.path(), std::ios::binary);
            out[rel] = std::string(std::istreambuf_iterator<char>(in), {});
        }
    }
    return out;
}

// What extracting `members` gives: every file, and every directory on the
// way to one or stored as one.
std::map<std::string, std::string> expected_tree(const std::vector<Stored>& members) {
    std::map<std::string, std::string> out;
    for (const Stored& s : members) {
        std::string path = s.member.name;
        // Works byte by byte, so the names must not hold a Shift-JIS character whose second byte
        // is a backslash. The Shift-JIS test writes out its expected tree itself.
        std::replace(path.begin(), path.end(), '\\', '/');
        // A\B\C\DEEP.TXT adds A/, A/B/ and A/B/C/ before the file. A parent that several members
        // share is simply set again.
        for (std::size_t slash = path.find('/'); slash != std::string::npos; slash = path.find('/', slash + 1))
            out[path.substr(0, slash + 1)] = "";
        if (s.member.directory)
            out[path + "/"] = "";
        else
            out[path] = text_of(s.member.data);
    }
    return out;
}

// A.EXE as LHA s makes it, with the line the program runs, from A.LZH
// holding these members.
std::vector<std::uint8_t> self_extracting_file(dos_test::DosMachine& d, const std::vector<Stored>& members) {
    d.tree.file("A.LZH", text_of(archive_of(members)));
    RecordingIo io;
    const auto lha = make_lha_stand_in();
    EXPECT_EQ(run(*lha, *d.m, {"s", "-n2m1r2x1", "X:\\A.LZH", "*.*"}, io), exit_codes::ok) << io.out;
    return bytes_of(d.tree.read("A.EXE"));
}

TEST(SelfExtractingFile, OurReaderListsIt) {
    dos_test::DosMachine d;
    const auto exe = self_extracting_file(d, {file("README.TXT", "read me"), file("DOC\\GUIDE.TXT", text_lines(900))});
    catalogue::MemorySource source(exe);
    // The archive begins right behind the extractor program, so the extractor's size is the offset
    // where the reader has to find the first header.
    EXPECT_EQ(catalogue::find_lzh_start(source), static_cast<std::int64_t>(self_extractor().size()));
    std::vector<catalogue::ArchiveEntry> entries(catalogue::max_entries);
    const catalogue::WalkResult result = catalogue::walk_lzh(source, entries, catalogue::default_time_zone());
    EXPECT_EQ(result.status, catalogue::WalkStatus::listed);
    ASSERT_EQ(result.count, 2);
    EXPECT_EQ(catalogue::name_of(entries[0]), "README.TXT");
    EXPECT_EQ(catalogue::name_of(entries[1]), "GUIDE.TXT");
}

TEST(SelfExtractingFile, ItsHeaderAsksDosForTheMemoryItUses) {
    const std::vector<std::uint8_t> image = self_extractor();
    ASSERT_GE(image.size(), 32u);
    const auto word = [&](std::size_t at) { return std::size_t{image[at]} | std::size_t{image[at + 1]} << 8; };
    const std::size_t header = word(8) * 16;
    ASSERT_LE(header, image.size());
    // What DOS loads is the file without its header. With 5000 bytes of it, rounded up to 313
    // paragraphs, the header would have to ask for at least 8192 - 313 = 7879 more to reach 128
    // KiB.
    const std::size_t load = image.size() - header;
    EXPECT_EQ(word(6), 0u) << "no relocations: the program finds its segments itself";
    EXPECT_EQ(word(22), 0u);
    EXPECT_LT(word(20), load) << "the entry lies in the image";
    // Code, data and stack share the image's 64 KiB segment, the ring is
    // the next one: a DOS with less free memory must refuse to load it.
    // DOS counts the image in whole paragraphs.
    EXPECT_GE(((load + 15) / 16 + word(10)) * 16, 128u * 1024u);
    EXPECT_EQ(word(14), 0u);
    EXPECT_GT(word(16), load) << "the stack above everything else";
}

// Makes A.EXE in the DOS of `d` and runs it in DOSBox on `scratch`. make_exe comes first, since it
// also creates the OUT directory that the batch changes into; write_exe can then replace the
// program, and run_exe may be called again on what the last run left in OUT.
class SelfExtractorOnDos : public ::testing::Test {
protected:
    void SetUp() override {
        dosbox = find_dosbox();
        // Not a skip: scripts/setup installs dosbox, and without it nothing
        // shows that the files made here run on DOS.
        if (dosbox.empty()) FAIL() << "dosbox not found on PATH; scripts/setup installs it";
    }

    // A.EXE made by LHA s from these members, in a scratch tree with an
    // empty OUT directory to extract into.
    void make_exe(const std::vector<Stored>& members) {
        exe = self_extracting_file(d, members);
        fs::create_directories(scratch.path() / "OUT");
        write_exe(exe);
    }
    void write_exe(std::span<const std::uint8_t> bytes) {
        std::ofstream(scratch / "A.EXE", std::ios::binary).write(reinterpret_cast<const char*>(bytes.data()),
                                                                   static_cast<std::streamsize>(bytes.size()));
    }
    DosRun run_exe(const std::string& input = {}) { return run_in_dosbox(dosbox, scratch.path(), input); }

    std::string dosbox;
    dos_test::DosMachine d;
    dos_test::TempTree scratch;
    std::vector<std::uint8_t> exe;
};

struct ArchiveCase {
    const char* what;
    std::vector<Stored> members;
};

// ZERO.BIN, with 70000 bytes, and several later members exceed 65535, so their sizes do not fit in
// 16 bits. X\Y\Z has no directory member of its own, and the level case puts a level 2 header
// behind the older ones.
std::vector<ArchiveCase> archive_cases() {
    return {
        {"small and stored members",
         {file("EMPTY.TXT", ""), file("ONE.TXT", "1"), file("STORED.TXT", text_lines(3000), lzh::Method::lh0),
          file("PACKED.TXT", text_lines(5000)), file("ZERO.BIN", std::string(70000, '\0'))}},
        {"nested directories",
         {directory("A"), directory("A\\B"), directory("A\\B\\C"), file("A\\B\\C\\DEEP.TXT", "deep\r\n"),
          file("A\\TOP.TXT", text_lines(700)), file("X\\Y\\Z\\UNLISTED.TXT", "parents made on the way"),
          directory("EMPTYDIR")}},
        {"headers of levels 0 and 1",
         {at_level(0, file("L0\\ZERO.TXT", text_lines(4000))), at_level(1, file("L1\\SUB\\ONE.TXT", text_lines(3000))),
          at_level(1, file("STORED1.TXT", "stored at level 1", lzh::Method::lh0)), file("LEVEL2.TXT", "level 2 after them")}},
        {"1 MB of text", {file("BIG.TXT", text_lines(1 << 20)), file("AFTER.TXT", "after the big one")}},
        {"-lh6- and -lh7- members",
         {file("LH6.BIN", repeated_block(30000), lzh::Method::lh6),
          file("LH7.BIN", repeated_block(65000), lzh::Method::lh7), file("LH7TEXT.TXT", text_lines(150000), lzh::Method::lh7)}},
        {"incompressible data",
         {file("NOISE.BIN", random_bytes(200000, 5)), file("NOISE2.BIN", random_bytes(40000, 6), lzh::Method::lh0)}},
    };
}

TEST_F(SelfExtractorOnDos, ExtractsEveryMemberByteForByte) {
    for (const ArchiveCase& c : archive_cases()) {
        SCOPED_TRACE(c.what);
        fs::remove_all(scratch.path() / "OUT");
        make_exe(c.members);
        const DosRun r = run_exe();
        ASSERT_TRUE(r.finished) << "DOSBox did not run the program to its end";
        EXPECT_EQ(r.exit_code, 0) << cp932_to_utf8_lossy(r.output);
        EXPECT_EQ(tree_below(scratch.path() / "OUT"), expected_tree(c.members));
        int files = 0;
        // Directories are left out of the program's count: the nested case has seven members, four
        // of them directories, and must report 3.
        for (const Stored& s : c.members) files += s.member.directory ? 0 : 1;
        EXPECT_NE(r.output.find(sjis(std::to_string(files) + " 個のファイルを解凍しました.")), std::string::npos)
            << cp932_to_utf8_lossy(r.output);
    }
}

// DOSBox takes no byte above 7Fh in a file name, so these names cannot be
// made there; what shows that they reach DOS whole, a "\" second byte (表)
// included, is the path in the message, and the members around them still
// come out.
TEST_F(SelfExtractorOnDos, ShiftJisNamesReachDosWhole) {
    make_exe({file(sjis("資料\\日本語.TXT"), "nihongo\r\n"), file("PLAIN.TXT", "plain"),
              file(sjis("表\\ﾊﾝｶｸ.TXT"), "hankaku")});
    const DosRun r = run_exe();
    ASSERT_TRUE(r.finished);
    EXPECT_EQ(r.exit_code, 1);
    // One unbroken string, so it also fixes the order: the program goes on after a failed member.
    EXPECT_NE(r.output.find(sjis("ファイルが作成できません: 資料\\日本語.TXT\r\n解凍: PLAIN.TXT\r\n"
                                 "ファイルが作成できません: 表\\ﾊﾝｶｸ.TXT\r\n")),
              std::string::npos)
        << cp932_to_utf8_lossy(r.output);
    EXPECT_EQ(tree_below(scratch.path() / "OUT"), (std::map<std::string, std::string>{{"PLAIN.TXT", "plain"}}));
}

TEST_F(SelfExtractorOnDos, AnExistingFileIsReplacedOnlyWhenTheUserSaysSo) {
    const std::vector<Stored> members = {file("ONE.TXT", "new one"), file("TWO.TXT", "two")};
    make_exe(members);
    // Written after make_exe, which creates OUT. TWO.TXT does not exist yet, so the first run asks
    // one question.
    std::ofstream(scratch / "OUT" / "ONE.TXT", std::ios::binary) << "old";

    DosRun r = run_exe("n");
    ASSERT_TRUE(r.finished);
    EXPECT_EQ(r.exit_code, 0);
    EXPECT_NE(r.output.find(sjis("ONE.TXT は既にあります. 上書きしますか? [Y/N] N")), std::string::npos)
        << cp932_to_utf8_lossy(r.output);
    EXPECT_EQ(tree_below(scratch.path() / "OUT"),
              (std::map<std::string, std::string>{{"ONE.TXT", "old"}, {"TWO.TXT", "two"}}));

    // The answer "y": two questions now, both answered by the one line.
    r = run_exe("yy");
    ASSERT_TRUE(r.finished);
    EXPECT_EQ(r.exit_code, 0);
    EXPECT_EQ(tree_below(scratch.path() / "OUT"), expected_tree(members));
}

TEST_F(SelfExtractorOnDos, ADamagedFileEndsWithAMessage) {
    const std::vector<Stored> members = {file("FIRST.TXT", "first"), file("BIG.TXT", text_lines(200000))};
    make_exe(members);
    const std::vector<std::uint8_t> whole = exe;
    // Scans the whole A.EXE, so the offsets count from the start of the program and can be used on
    // `whole` directly.
    const lzh::Listing listing = lzh::scan_archive(whole);
    ASSERT_EQ(listing.entries.size(), 2u);
    const lzh::Entry& big = listing.entries[1];

    // Cut in the middle of the big member: the first comes out, the broken
    // one does not stay half-written.
    write_exe(std::span(whole).first(big.offset + big.header_size + big.data_size / 2));
    DosRun r = run_exe();
    ASSERT_TRUE(r.finished);
    EXPECT_EQ(r.exit_code, 2);
    EXPECT_NE(r.output.find(sjis("書庫が壊れています.")), std::string::npos) << cp932_to_utf8_lossy(r.output);
    EXPECT_EQ(tree_below(scratch.path() / "OUT"), (std::map<std::string, std::string>{{"FIRST.TXT", "first"}}));

    // Bytes changed inside the compressed data: a CRC error or a broken
    // code, never a hang or silence.
    fs::remove_all(scratch.path() / "OUT");
    // make_exe is not called again, so OUT has to be made here or the batch could not change into
    // it.
    fs::create_directories(scratch.path() / "OUT");
    std::vector<std::uint8_t> changed = whole;
    // XOR with a nonzero value surely changes all eight bytes. They lie a third of the way into
    // the packed data, so the header and the name in it stay intact for the message.
    for (std::size_t i = 0; i < 8; ++i) changed[big.offset + big.header_size + big.data_size / 3 + i] ^= 0x5A;
    write_exe(changed);
    r = run_exe();
    ASSERT_TRUE(r.finished);
    EXPECT_NE(r.exit_code, 0);
    const bool crc_error = r.output.find(sjis("CRC エラーです: BIG.TXT")) != std::string::npos;
    const bool broken = r.output.find(sjis("書庫が壊れています.")) != std::string::npos;
    EXPECT_TRUE(crc_error || broken) << cp932_to_utf8_lossy(r.output);
}

}  // namespace
