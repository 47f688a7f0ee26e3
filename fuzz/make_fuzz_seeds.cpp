// Writes the harnesses' seed inputs, one directory per harness:
//
//   make_fuzz_seeds OUT_DIR
//
// Archives come from the tests' byte builders and the machine's LZH writer,
// so the seeds follow the formats as the tests know them; nothing binary is
// kept in the repository. A harness without seeds here starts from nothing.
#include <cstdio>
#include <filesystem>
#include <fstream>
#include <functional>
#include <map>
#include <string>
#include <vector>

#include "catalogue/fixtures.hpp"
#include "frontends/key_script.hpp"
#include "machine/display/sjis.hpp"
#include "machine/tools/lzh_writer.hpp"

namespace {

using fixtures::Bytes;
using fixtures::operator+;
using Seeds = std::vector<Bytes>;

// Copies by range, so NUL bytes inside the string are kept.
Bytes bytes(const std::string& s) { return Bytes(s.begin(), s.end()); }
// The result is dereferenced unchecked, so the text must be valid UTF-8 that code page 932 can
// express.
std::string sjis(const std::string& utf8) { return *machine::utf8_to_cp932(utf8); }

fixtures::LzhMember lzh_level(int level, std::string path, std::vector<fixtures::LzhExt> ext = {}) {
    fixtures::LzhMember m;
    m.level = level;
    m.path = std::move(path);
    m.ext = std::move(ext);
    return m;
}

machine::lzh::Member written(std::string name, std::string data, bool directory = false) {
    machine::lzh::Member m;
    m.name = std::move(name);
    m.data.assign(data.begin(), data.end());
    m.directory = directory;
    // A constant time keeps the seed's bytes the same from one run to the next.
    m.time = 951868800;
    return m;
}

Seeds lzh_seeds() {
    const std::string ff = "\xFF";
    // The members spread the path differently: level 0 holds it whole in the base header, level 1
    // keeps the name there and the directory in extension 0x02, and level 2 has both in extensions
    // 0x01 and 0x02, hence its empty path. Byte 0xFF separates directories in an extension. The
    // last member's directory is one double-byte character whose second byte, 0x5C, equals "\".
    const Bytes plain = fixtures::lzh_archive({
        lzh_level(0, "DOC\\SUB\\A.TXT"),
        lzh_level(1, "B.TXT", {{0x02, "DOC" + ff}, {0x40, "\x20"}}),
        lzh_level(2, "", {{0x01, "C.TXT"}, {0x02, "DIR" + ff + "SUB" + ff}}),
        lzh_level(0, "\x95\x5C\\D.TXT"),
    });
    const std::string text = "The quick brown fox jumps over the lazy dog. " + sjis("漢字のテキスト") + "\r\n";
    // Forty copies of a 61-byte line make 2440 bytes full of repeats, which gives the compressor
    // long matches to find.
    std::string long_text;
    for (int i = 0; i < 40; ++i) long_text += text;
    const std::vector<machine::lzh::Member> members = {
        written("README.TXT", long_text), written("DOCS", "", true), written("DOCS\\" + sjis("説明.TXT"), text),
        written("EMPTY.DAT", ""),
    };
    // With a program in front, the archive no longer begins at offset 0, and the reader has to
    // search for its first header.
    const Bytes stub = fixtures::mz_stub(512, "SFX");
    // The same members are written with the default method and with lh0, which stores them
    // uncompressed. The last seed is a single zero byte, so one input holds no archive.
    return {
        plain,
        fixtures::lzh_archive({lzh_level(0, "ONE.TXT")}, false),
        machine::lzh::write_archive(members),
        machine::lzh::write_archive(members, machine::lzh::Method::lh0),
        stub + machine::lzh::write_archive(members),
        stub + plain,
        Bytes{0},
    };
}

Seeds zip_seeds() {
    fixtures::ZipMember utf8;
    utf8.name = "dir/" + std::string("\xE6\xBC\xA2\xE5\xAD\x97.txt");
    // Bit 11 of the flags marks the name as UTF-8, so the reader should not take its bytes for
    // code page 932.
    utf8.flags = 0x800;
    fixtures::ZipMember described;
    described.name = "DOC/SUB/LATE.TXT";
    described.descriptor = true;
    // The copy keeps descriptor set and drops only the signature. Sizes after the data may come
    // with or without that marker, and the two members cover both forms.
    fixtures::ZipMember bare = described;
    bare.name = "BARE.TXT";
    bare.signed_descriptor = false;
    fixtures::ZipMember deflated;
    deflated.name = "PACKED.BIN";
    deflated.method = 8;
    // The length is passed because the field holds NULs; without it the string would stop after
    // three bytes. The nine bytes are a two-byte id, a two-byte length of 5, and the five bytes it
    // counts.
    deflated.extra = std::string("\x55\x54\x05\x00\x01\x00\x00\x00\x00", 9);
    fixtures::ZipMember plain;
    const Bytes many = fixtures::zip_archive({plain, utf8, described, bare, deflated});
    return {
        many,
        fixtures::zip_archive({plain}),
        fixtures::zip_archive({described, plain}, fixtures::mz_stub(256, "SFX")),
        fixtures::zip_archive({}),
    };
}

Seeds arc_seeds() {
    fixtures::ArcMember stored;
    stored.method = 2;
    fixtures::ArcMember squeezed;
    squeezed.method = 4;
    squeezed.name = "SQUEEZED.DAT";
    squeezed.data = std::string(64, 'x');
    // The size is set apart from the 64 bytes of data, so that the member's two lengths differ.
    squeezed.size = 100;
    fixtures::ArcMember old;
    // Method 1 is the old stored form, whose header is shorter because it lacks the
    // original-length field.
    old.method = 1;
    old.name = "OLD.TXT";
    return {
        fixtures::arc_archive({stored, squeezed, old}),
        fixtures::arc_archive({stored}, false),
        fixtures::arc_archive({}),
    };
}

Seeds member_match_seeds() {
    // The first line is the wanted name and the rest are stored names. The first seed has "A.TXT"
    // stored once under exactly those bytes, so the harness demands member 0 alone. The newline
    // ending the second seed adds an empty stored name. The fifth collects names that climb, start
    // at a root or carry a drive, and the last makes a run of stars fail against a long name.
    return {
        bytes("A.TXT\nA.TXT\nDOC\\A.TXT\ndoc/a.txt"),
        bytes("*.*\nREADME\nREADME.TXT\nDIR\\\n"),
        bytes("LONGFILENAME\nLONGFILENAMEX.TXT\nLONGFILENAMEY.TXT"),
        bytes("DOC\\*.TXT\nDOC\\A.TXT\nDOC\\SUB\\B.TXT\nC.TXT"),
        bytes("X.TXT\n..\\X.TXT\n/ABS/X.TXT\nC:\\X.TXT\n\\LEAD.TXT\nA\\.\\B\\..\\C\n@LIST\n-X"),
        bytes("?" + sjis("表") + "*.T?T\n" + sjis("表示.TXT") + "\n\xE8\xA1\xA8.TXT"),
        bytes("***********B\nAAAAAAAAAAAAAAAAAAAAAAAA"),
    };
}

Seeds resolve_path_seeds() {
    // The harness resolves these from C:\WORK\SUB. The last one has six ".." against a depth of
    // two, and the double-byte character before "\X" itself ends in 0x5C, so only the second "\"
    // separates.
    return {
        bytes(""), bytes("C:"), bytes("C:\\WORK"), bytes("..\\..\\X"), bytes("sub/./x/"), bytes("c:foo\\..\\bar"),
        bytes("\\\\A\\\\B"), bytes(sjis("表") + "\\X"), bytes("D:\\"), bytes("C:..\\..\\..\\..\\..\\.."),
    };
}

// A key script's keystrokes as the field harness reads them, after its
// width, start, style and initial text.
Bytes field_input(int width, int start, char style, const std::string& initial, const std::string& script) {
    // These three bytes undo the harness's decoding: width 10 is written as 9 and read as 1 + 9 %
    // 70, and style '3' is written as 2 and read as '1' + 2 % 4. Width must be 1 to 70, style '1'
    // to '4', and start 0 for the cursor after the text or 1 for its beginning.
    Bytes out{static_cast<std::uint8_t>(width - 1), static_cast<std::uint8_t>(start), static_cast<std::uint8_t>(style - '1')};
    out.insert(out.end(), initial.begin(), initial.end());
    // The harness skips this NUL along with the text. The initial text must not exceed the width
    // in bytes, or the harness cuts it there and reads the remainder as keystrokes.
    out.push_back(0);
    // Words, characters and keystrokes are flattened into one run of triples, in the order the
    // harness pushes them.
    for (const auto& word : frontends::parse_key_script(script))
        for (const auto& character : word.characters)
            for (const auto& k : character) out.insert(out.end(), {k.character, k.scan, k.shift});
    return out;
}

Seeds edit_line_seeds() {
    // The scripts close with Enter, Up, Down, End and Esc in turn. The second and fourth start
    // with a field already full: "abc" and one double-byte character fill all five bytes.
    return {
        field_input(10, 0, '1', "abc", "Left Left \"x\" Enter"),
        field_input(5, 1, '2', "abcde", "Ctrl+Right \"x\" Up"),
        field_input(10, 0, '1', sjis("aあb"), "Left Left BS Del Down"),
        field_input(5, 0, '1', sjis("abcあ"), "\"x\" Ins \"い\" End"),
        field_input(10, 0, '3', "", "Home Shift+Left Ctrl+S Ctrl+D Ctrl+V Esc"),
    };
}

Seeds command_line_seeds() {
    // Some tails end in a carriage return and some do not; the last has text after it, which must
    // stay out of the line. That seed and the fourth also have a redirection sign with no file
    // name after it.
    return {
        bytes("/c LHA a X.LZH *.* >NUL\r"),
        bytes("/c PKUNZIP -o A.ZIP C:\\OUT\\ >>LOG.TXT <KEYS"),
        bytes("/c dir | more"),
        bytes("/C  arc x A.ARC @LIST > "),
        bytes("/c " + sjis("表") + ">" + sjis("ソ") + "|\t<\r\nrest"),
    };
}

// A window choice byte, then the data.
Seeds lh5_round_trip_seeds() {
    // The first byte is added as a one-character string, since a NUL would end a literal and a hex
    // escape could swallow the letters after it. Byte 0x7d is 125: 125 % 3 = 2 picks -lh7-, and 1
    // + 31 % 32 gives 32 copies of 301 bytes. Byte 0 picks -lh5- and one copy.
    return {
        bytes(std::string(1, '\0') + "hello, hello, hello, hello\r\n"),
        bytes(std::string(1, '\x7d') + std::string(300, 'a') + "b"),
        bytes(std::string(1, '\x02') + "GNU GENERAL PUBLIC LICENSE Version 3, 29 June 2007"),
        bytes(std::string(1, '\xff') + "\x01\x02\x03\x04\x05\x06\x07\x08\x09\x0a"),
    };
}

}  // namespace

int main(int argc, char** argv) {
    if (argc != 2) {
        std::fprintf(stderr, "usage: make_fuzz_seeds OUT_DIR\n");
        return 2;
    }
    const Seeds lzh = lzh_seeds();
    const Seeds zip = zip_seeds();
    // The member directory harness runs both the LZH and the ZIP reader over each input, so it
    // gets both sets.
    Seeds archives = lzh;
    archives.insert(archives.end(), zip.begin(), zip.end());
    const std::map<std::string, Seeds> by_harness = {
        {"fuzz_lzh_reader", lzh},
        {"fuzz_zip_reader", zip},
        {"fuzz_arc_reader", arc_seeds()},
        {"fuzz_member_dir", archives},
        {"fuzz_lzh_rewrite", lzh},
        {"fuzz_member_match", member_match_seeds()},
        {"fuzz_resolve_path", resolve_path_seeds()},
        {"fuzz_edit_line", edit_line_seeds()},
        {"fuzz_command_line", command_line_seeds()},
        {"fuzz_lh5_round_trip", lh5_round_trip_seeds()},
    };
    for (const auto& [harness, seeds] : by_harness) {
        const std::filesystem::path dir = std::filesystem::path(argv[1]) / harness;
        std::filesystem::create_directories(dir);
        // Numbered names let a rerun overwrite its own files, but if a list has become shorter,
        // the higher-numbered files of the earlier run stay.
        for (std::size_t i = 0; i < seeds.size(); ++i) {
            // Binary mode keeps line ends and other bytes as built. An empty seed still creates
            // its file, with no bytes in it.
            std::ofstream out(dir / ("seed-" + std::to_string(i)), std::ios::binary);
            out.write(reinterpret_cast<const char*>(seeds[i].data()), static_cast<std::streamsize>(seeds[i].size()));
            // A file that could not be opened is caught here too, because the stream stays failed
            // through the write.
            if (!out) {
                std::fprintf(stderr, "make_fuzz_seeds: cannot write %s\n", dir.c_str());
                return 1;
            }
        }
    }
    return 0;
}
