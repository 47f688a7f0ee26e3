#pragma once
// Writing LZH archives: level-2 headers, -lh5- members (-lh0- when
// compressing does not pay, -lhd- for directories), and rewriting an archive
// by copying the members it keeps byte for byte. Everything works on bytes
// in memory (a scan may also read an archive in pieces); the caller does
// the file handling.
#include <cstdint>
#include <functional>
#include <span>
#include <stdexcept>
#include <string>
#include <string_view>
#include <vector>

namespace machine::lzh {

// The archive CRC: CRC-16 with the reflected polynomial A001h, starting from
// `crc` (0 for a fresh sum), no final inversion.
std::uint16_t crc16(std::span<const std::uint8_t> data, std::uint16_t crc = 0);

// OS id written into every header. The members are DOS files (Shift-JIS 8.3
// names, a DOS attribute byte) made on a DOS machine, so they say MS-DOS.
// Beware: liblhasa lower-cases the names of MS-DOS members that hold no
// lower-case byte, byte by byte, which also changes second bytes of
// Shift-JIS characters; take names from scan_archive, not from liblhasa.
inline constexpr std::uint8_t os_id = 'M';

inline constexpr std::uint8_t attr_read_only = 0x01;
inline constexpr std::uint8_t attr_hidden = 0x02;
inline constexpr std::uint8_t attr_system = 0x04;
inline constexpr std::uint8_t attr_directory = 0x10;
inline constexpr std::uint8_t attr_archive = 0x20;

struct Member {
    // DOS path in Shift-JIS: directories separated by "\" (or "/"), e.g.
    // "DOCS\README.TXT". A "\" that is the second byte of a double-byte
    // character is part of the name, not a separator.
    std::string name;
    std::vector<std::uint8_t> data;
    std::uint32_t time = 0;  // seconds since 1970-01-01 00:00 UTC
    std::uint8_t attributes = attr_archive;
    // A directory entry (-lhd-, no data); `name` is the directory's path.
    bool directory = false;
};

enum class Method {
    lh5,  // compress, falling back to -lh0- when that is not smaller
    lh0,  // store
    lh6,  // as lh5 with a 32 KiB window
    lh7,  // as lh5 with a 64 KiB window
};

// Header and data of one member, ready to be appended to an archive.
// Throws std::invalid_argument when the name is empty or too long for a
// header, or the data exceeds 4 GiB.
std::vector<std::uint8_t> encode_member(const Member& member, Method method = Method::lh5);

// A whole archive: the members in order, then the end mark.
std::vector<std::uint8_t> write_archive(std::span<const Member> members,
                                        Method method = Method::lh5);

// An archive that cannot be walked: no header where one must be, a header
// of an unknown level, or a member running past the end.
class FormatError : public std::runtime_error {
public:
    using std::runtime_error::runtime_error;
};

// One member of an existing archive, as found by scan_archive.
struct Entry {
    std::size_t offset = 0;       // first byte of the header
    std::size_t header_size = 0;  // header with all its extended headers
    std::size_t data_size = 0;    // compressed bytes after the header
    int level = 0;
    std::string method;           // the five bytes, e.g. "-lh5-"
    // DOS path as stored (Shift-JIS bytes), directories joined with "\";
    // a directory entry has no trailing separator.
    std::string path;
    std::uint64_t original_size = 0;  // from the 0x42 header when it has one
    std::uint16_t crc = 0;
    std::uint8_t attributes = 0;

    std::size_t end() const { return offset + header_size + data_size; }
    bool is_directory() const { return method == "-lhd-"; }
};

struct Listing {
    // Bytes before the first header (the program of a self-extracting
    // file); 0 for a plain archive.
    std::size_t first_header = 0;
    std::vector<Entry> entries;
};

// Walks the headers of levels 0, 1 and 2 from the first header (searched
// from the end of a program image, as the catalogue's reader searches) to
// the end mark (or the end of the bytes). An empty input is an empty archive.
Listing scan_archive(std::span<const std::uint8_t> archive);

// Reads up to into.size() bytes of an archive at `offset`; how many.
using ReadAt = std::function<std::size_t(std::uint64_t offset, std::span<std::uint8_t> into)>;
// The same walk over an archive of `size` bytes read in pieces: only the
// headers are read, so memory stays small whatever the archive's size.
Listing scan_archive(const ReadAt& read, std::uint64_t size);

// True when `a` and `b` name the same member: ASCII letters compared without
// case (never inside a double-byte character), "\" and "/" alike.
bool same_path(std::string_view a, std::string_view b);

// The archive rewritten: whatever precedes the first header, then every
// member that `leave_out` does not pick, copied byte for byte, then the
// `add` members newly encoded, then the end mark. Throws FormatError when
// the result would not scan again to just those members.
std::vector<std::uint8_t> rewrite_archive(std::span<const std::uint8_t> archive,
                                          const std::function<bool(const Entry&)>& leave_out,
                                          std::span<const Member> add = {},
                                          Method method = Method::lh5);

// Delete by copy: the archive without the members whose paths are in
// `names` (compared with same_path).
std::vector<std::uint8_t> copy_without(std::span<const std::uint8_t> archive,
                                       std::span<const std::string> names);

}  // namespace machine::lzh
