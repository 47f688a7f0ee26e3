/*
 * Keeps rendered glyphs in one flat block of bytes, a header followed by three glyph areas at
 * fixed offsets, and hands out views into it. Opening hashes the font paths to a file name and
 * maps that file if its size and header match. Otherwise the caller's maker fills a buffer, which
 * is written out and mapped back, or held in memory when that fails. The accessors read through
 * one pointer that serves both cases, and their spans last no longer than the table.
 */
#include "machine/display/glyph_table.hpp"

#include <fcntl.h>
#include <sys/mman.h>
#include <sys/stat.h>
#include <unistd.h>

#include <array>
#include <cstring>
#include <filesystem>
#include <vector>

namespace machine {

namespace {

constexpr char magic[8] = {'Z', 'V', 'G', 'L', 'Y', 'P', 'H', '1'};

// What the table was made from: for each font file its size, time and inode.
struct Source {
    std::uint64_t size, inode;
    std::int64_t seconds, nanoseconds;
};
struct Header {
    char magic[8];
    std::array<Source, 3> fonts;
};

// The header takes 8 + 3 * 32 = 104 bytes, so the single-byte glyphs start at 104, the backslash
// at 4200 and the kanji at 4216. Changing any area moves those after it, and old files of the same
// size would still pass the checks unless the magic changes too.
constexpr std::size_t single_at = sizeof(Header);
constexpr std::size_t single_size = 256 * 16;
constexpr std::size_t backslash_at = single_at + single_size;
constexpr std::size_t kanji_at = backslash_at + 16;
constexpr std::size_t table_size = kanji_at + GlyphTable::kanji_cells * 32;

Header make_header(std::span<const FontFile, 3> fonts) {
    Header out;
    // The header is compared and stored as raw bytes, so any padding must have a fixed value.
    std::memset(&out, 0, sizeof out);
    std::memcpy(out.magic, magic, sizeof magic);
    for (std::size_t i = 0; i < 3; ++i) out.fonts[i] = {fonts[i].size, fonts[i].inode, fonts[i].seconds, fonts[i].nanoseconds};
    return out;
}

// One table per font folder: the file is named for the folder's paths.
std::string table_path(const std::string& cache_directory, std::span<const FontFile, 3> fonts) {
    std::uint64_t h = 0xCBF29CE484222325ull;
    for (const FontFile& f : fonts) {
        for (unsigned char c : f.path) h = (h ^ c) * 0x100000001B3ull;
        // The separator keeps path lists apart that would otherwise join to the same characters,
        // such as "a", "bc" and "ab", "c".
        h = (h ^ '\n') * 0x100000001B3ull;
    }
    // Sixteen hex digits by hand: formatting would bring in code pages of
    // its own at every start.
    std::string name = cache_directory + "/glyphs-0000000000000000.bin";
    // Starts at the last zero before ".bin" and fills leftwards; a 64-bit value has at most
    // sixteen digits, so unused leading places stay zero.
    for (std::size_t i = name.size() - 5; h != 0; --i, h >>= 4) name[i] = "0123456789abcdef"[h & 0xF];
    return name;
}

const std::uint8_t* map_table(const std::string& path, const Header& expected) {
    const int fd = ::open(path.c_str(), O_RDONLY | O_CLOEXEC);
    if (fd < 0) return nullptr;
    struct stat st;
    void* map = MAP_FAILED;
    // The exact size is checked before mapping, because touching pages beyond the end of a shorter
    // file would raise a bus error.
    if (::fstat(fd, &st) == 0 && static_cast<std::size_t>(st.st_size) == table_size)
        map = ::mmap(nullptr, table_size, PROT_READ, MAP_PRIVATE, fd, 0);
    ::close(fd);
    if (map == MAP_FAILED) return nullptr;
    if (std::memcmp(map, &expected, sizeof expected) != 0) {
        ::munmap(map, table_size);
        return nullptr;
    }
    return static_cast<const std::uint8_t*>(map);
}

// Written under a name of its own and renamed, so that a run reading the
// table never sees half of it.
bool write_table(const std::string& path, const std::vector<std::uint8_t>& bytes) {
    std::error_code ec;
    std::filesystem::create_directories(std::filesystem::path(path).parent_path(), ec);
    const std::string temporary = path + "." + std::to_string(::getpid()) + ".tmp";
    const int fd = ::open(temporary.c_str(), O_WRONLY | O_CREAT | O_TRUNC | O_CLOEXEC, 0644);
    if (fd < 0) return false;
    std::size_t done = 0;
    while (done < bytes.size()) {
        const ssize_t n = ::write(fd, bytes.data() + done, bytes.size() - done);
        // A short write continues from where it stopped; an error leaves done below the full size,
        // which fails the test below.
        if (n <= 0) break;
        done += static_cast<std::size_t>(n);
    }
    // The rename comes last, so a failed write or close leaves any earlier table in place.
    const bool ok = ::close(fd) == 0 && done == bytes.size() && ::rename(temporary.c_str(), path.c_str()) == 0;
    if (!ok) ::unlink(temporary.c_str());
    return ok;
}

}  // namespace

struct GlyphTable::Made {};

// Relies on kept_ being declared before bytes_: the pointer must come from the member after the
// move.
GlyphTable::GlyphTable(Made, const std::uint8_t* mapped, std::vector<std::uint8_t> kept)
    : mapped_(mapped), kept_(std::move(kept)), bytes_(mapped ? mapped : kept_.data()) {}

std::unique_ptr<GlyphTable> GlyphTable::open(const std::string& cache_directory, std::span<const FontFile, 3> fonts,
                                             const Maker& make) {
    if (cache_directory.empty()) return nullptr;
    const Header header = make_header(fonts);
    const std::string path = table_path(cache_directory, fonts);
    if (const std::uint8_t* mapped = map_table(path, header)) return std::make_unique<GlyphTable>(Made{}, mapped, std::vector<std::uint8_t>{});

    std::vector<std::uint8_t> bytes(table_size, 0);
    std::memcpy(bytes.data(), &header, sizeof header);
    const std::span<std::uint8_t> all(bytes);
    if (!make(all.subspan(single_at, single_size), all.subspan(backslash_at, 16),
              all.subspan(kanji_at, kanji_cells * 32)))
        return nullptr;
    if (write_table(path, bytes))
        if (const std::uint8_t* mapped = map_table(path, header))
            return std::make_unique<GlyphTable>(Made{}, mapped, std::vector<std::uint8_t>{});
    // A cache folder that cannot be written: this run keeps what it made.
    return std::make_unique<GlyphTable>(Made{}, nullptr, std::move(bytes));
}

GlyphTable::~GlyphTable() {
    if (mapped_) ::munmap(const_cast<std::uint8_t*>(mapped_), table_size);
}

std::span<const std::uint8_t> GlyphTable::single() const { return {bytes_ + single_at, single_size}; }

std::span<const std::uint8_t, 16> GlyphTable::backslash() const {
    return std::span<const std::uint8_t, 16>(bytes_ + backslash_at, 16);
}

// The index is not checked and must be below kanji_cells; 94, the first cell of the second row,
// lies 3008 bytes into the area.
std::span<const std::uint8_t, 32> GlyphTable::kanji(std::size_t index) const {
    return std::span<const std::uint8_t, 32>(bytes_ + kanji_at + index * 32, 32);
}

}  // namespace machine
