// Packs the sample archive samples/DEMO.LZH with the machine's own writer.
//
//   make_sample STAGE_DIR OUTPUT
//
// STAGE_DIR holds the member files as they go into the archive (texts
// already in Shift-JIS with CR LF, INNER.ZIP already built): scripts/make-sample
// prepares it. The names, dates and attributes are fixed here, so the same
// stage always gives the same archive, byte for byte.
#include <cstdint>
#include <cstdio>
#include <fstream>
#include <iterator>
#include <stdexcept>
#include <string>
#include <vector>

#include "machine/tools/lzh_writer.hpp"

namespace {

using machine::lzh::Member;
using Bytes = std::vector<std::uint8_t>;

// Seconds since 1970 for a local time in Japan (UTC+9), which is how the
// dates read when the archive is listed there.
constexpr std::uint32_t jst(int y, int mo, int d, int h, int mi, int s) {
    // Days from 1970-01-01 to the date (proleptic Gregorian calendar).
    y -= mo <= 2;
    // Years run from March here, so January and February count in the year before and a leap day
    // falls last. The plain division suits years from 0 up only, as it rounds towards zero.
    const int era = y / 400;
    const int yoe = y - era * 400;
    // Day of the March-based year, from 0. The 153 / 5 term adds up the 31 and 30 day months: 20
    // September has month index 6, so (918 + 2) / 5 = 184, plus 19 gives 203.
    const int doy = (153 * (mo + (mo > 2 ? -3 : 9)) + 2) / 5 + d - 1;
    const int doe = yoe * 365 + yoe / 4 - yoe / 100 + doy;
    // 146097 days make 400 years, and 719468 moves day 0 from 1 March of year 0 to 1970-01-01. For
    // 2000-03-01, era 5 gives 730485 + 0 - 719468 = 11017.
    const long days = long(era) * 146097 + doe - 719468;
    // Taking off nine hours turns Japanese time into UTC. A moment before 1970 UTC would be
    // negative and wrap in the cast.
    return static_cast<std::uint32_t>(days * 86400 + h * 3600 + mi * 60 + s - 9 * 3600);
}
// Covers the January branch: the year becomes 1969, and 09:00 in Japan is midnight UTC.
static_assert(jst(1970, 1, 1, 9, 0, 0) == 0);
static_assert(jst(2000, 3, 1, 9, 0, 0) == 951868800);

Bytes read_file(const std::string& path) {
    std::ifstream in(path, std::ios::binary);
    if (!in) throw std::runtime_error("cannot read " + path);
    // Stream buffer iterators skip no whitespace, so CR LF and zero bytes arrive as they are; an
    // empty file gives an empty vector.
    return Bytes(std::istreambuf_iterator<char>(in), std::istreambuf_iterator<char>());
}

// A passed attribute value replaces the default, so callers adding a flag must repeat
// attr_archive.
Member file(std::string name, Bytes data, std::uint32_t time,
            std::uint8_t attributes = machine::lzh::attr_archive) {
    Member m;
    m.name = std::move(name);
    m.data = std::move(data);
    m.time = time;
    m.attributes = attributes;
    return m;
}

Member directory(std::string name, std::uint32_t time) {
    Member m;
    m.name = std::move(name);
    m.directory = true;
    m.time = time;
    m.attributes = machine::lzh::attr_directory;
    return m;
}

// A small table with a header line, CR LF line ends.
Bytes number_table() {
    std::string text = "n,square,cube,prime\r\n";
    for (int n = 1; n <= 60; ++n) {
        bool prime = n > 1;
        // A composite has a divisor no larger than its square root, so 49 is caught at k = 7. For
        // 1 to 3 the loop never runs, which is why 1 is ruled out beforehand.
        for (int k = 2; k * k <= n; ++k)
            if (n % k == 0) prime = false;
        text += std::to_string(n) + "," + std::to_string(n * n) + "," + std::to_string(n * n * n) +
                "," + (prime ? "yes" : "no") + "\r\n";
    }
    return Bytes(text.begin(), text.end());
}

// Bytes that do not compress, the same on every run.
Bytes noise(std::size_t n) {
    Bytes out(n);
    // The fixed seed keeps the archive reproducible; another value changes the member's bytes.
    std::uint32_t state = 19970614u;
    for (auto& b : out) {
        state = state * 1664525u + 1013904223u;
        // The top byte is taken because the low eight bits depend only on themselves and would
        // repeat within 256 steps, a pattern that compresses.
        b = static_cast<std::uint8_t>(state >> 24);
    }
    return out;
}

// The finished archive is returned as plain bytes, which demo_members stores as the data of one
// more member.
Bytes nested_archive(const std::string& stage) {
    const std::vector<Member> members = {
        file("README.TXT", read_file(stage + "/nested/README.TXT"), jst(1997, 9, 20, 20, 40, 0)),
        directory("LEVEL2", jst(1997, 9, 20, 20, 44, 12)),
        file("LEVEL2\\DEEPEST.TXT", read_file(stage + "/nested/LEVEL2/DEEPEST.TXT"),
             jst(1997, 9, 20, 20, 44, 12)),
    };
    return machine::lzh::write_archive(members);
}

std::vector<Member> demo_members(const std::string& stage) {
    auto staged = [&](const char* name) { return read_file(stage + "/" + name); };
    // Archive names use backslashes and Shift-JIS bytes, while stage paths are ASCII with forward
    // slashes. A hex escape swallows every hex digit after it, so a name going on with 0-9 or A-F
    // there needs a split literal.
    return {
        file("README.TXT", staged("README.TXT"), jst(1997, 9, 20, 21, 30, 0)),
        // 日本語.TXT
        file("\x93\xfa\x96\x7b\x8c\xea.TXT", staged("NIHONGO.TXT"), jst(1997, 4, 1, 10, 12, 34)),
        // ｶﾀｶﾅ.TXT
        file("\xb6\xc0\xb6\xc5.TXT", staged("KATAKANA.TXT"), jst(1997, 4, 1, 10, 20, 6)),
        file("READONLY.TXT", staged("READONLY.TXT"), jst(1997, 6, 14, 15, 0, 0),
             machine::lzh::attr_archive | machine::lzh::attr_read_only),
        file("HIDDEN.TXT", staged("HIDDEN.TXT"), jst(1997, 6, 14, 15, 2, 10),
             machine::lzh::attr_archive | machine::lzh::attr_hidden),
        file("INNER.ZIP", staged("INNER.ZIP"), jst(1997, 4, 2, 9, 0, 0)),
        file("NESTED.LZH", nested_archive(stage), jst(1997, 9, 20, 21, 0, 0)),
        directory("DOCS", jst(1997, 9, 20, 21, 25, 0)),
        file("DOCS\\GUIDE.TXT", staged("GUIDE.TXT"), jst(1997, 9, 20, 21, 8, 44)),
        file("DOCS\\HISTORY.TXT", staged("HISTORY.TXT"), jst(1997, 9, 20, 21, 25, 0)),
        directory("DOCS\\JAPANESE", jst(1997, 4, 5, 22, 48, 0)),
        file("DOCS\\JAPANESE\\HAIKU.TXT", staged("HAIKU.TXT"), jst(1997, 4, 5, 22, 41, 18)),
        file("DOCS\\JAPANESE\\ESSAY.TXT", staged("ESSAY.TXT"), jst(1997, 4, 5, 22, 47, 56)),
        directory("SRC", jst(1997, 4, 3, 18, 5, 0)),
        file("SRC\\MAIN.C", staged("src/MAIN.C"), jst(1997, 4, 3, 17, 52, 8)),
        file("SRC\\WORDS.C", staged("src/WORDS.C"), jst(1997, 4, 3, 18, 1, 40)),
        file("SRC\\WORDS.H", staged("src/WORDS.H"), jst(1997, 4, 3, 17, 30, 2)),
        file("SRC\\MAKEFILE", staged("src/MAKEFILE"), jst(1997, 4, 3, 18, 4, 58)),
        directory("DATA", jst(1997, 6, 14, 14, 30, 0)),
        file("DATA\\TABLE.CSV", number_table(), jst(1997, 4, 4, 11, 0, 0)),
        file("DATA\\ZEROS.BIN", Bytes(70000, 0), jst(1997, 6, 14, 14, 20, 0)),
        file("DATA\\NOISE.BIN", noise(4096), jst(1997, 4, 4, 11, 30, 0)),
        file("DATA\\EMPTY.DAT", {}, jst(1997, 6, 14, 14, 30, 0)),
        // 漢字\ and 漢字\メモ.TXT
        directory("\x8a\xbf\x8e\x9a", jst(1997, 9, 20, 20, 30, 0)),
        file("\x8a\xbf\x8e\x9a\\\x83\x81\x83\x82.TXT", staged("MEMO.TXT"), jst(1997, 9, 20, 20, 28, 30)),
    };
}

}  // namespace

int main(int argc, char** argv) {
    if (argc != 3) {
        std::fprintf(stderr, "usage: make_sample STAGE_DIR OUTPUT\n");
        return 2;
    }
    try {
        // Built in full before the output is opened, so a missing stage file leaves an earlier
        // output untouched.
        const Bytes archive = machine::lzh::write_archive(demo_members(argv[1]));
        std::ofstream out(argv[2], std::ios::binary | std::ios::trunc);
        out.write(reinterpret_cast<const char*>(archive.data()),
                  static_cast<std::streamsize>(archive.size()));
        out.close();
        // Checked after close, since buffered bytes may fail only when flushed. A failed open also
        // ends up here.
        if (!out) throw std::runtime_error(std::string("cannot write ") + argv[2]);
        // Counts the entries found in the packed bytes in memory, not the list handed to the
        // writer.
        const auto listing = machine::lzh::scan_archive(archive);
        std::printf("%s: %zu members, %zu bytes\n", argv[2], listing.entries.size(), archive.size());
    } catch (const std::exception& e) {
        std::fprintf(stderr, "make_sample: %s\n", e.what());
        return 1;
    }
    return 0;
}
