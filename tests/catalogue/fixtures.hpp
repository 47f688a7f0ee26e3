#pragma once
// Byte builders for small LZH, ZIP and ARC archives, and a byte source that
// counts its reads, so that a test can build exactly the header it needs.
#include <cstdint>
#include <optional>
#include <stdexcept>
#include <string>
#include <vector>

#include "catalogue/byte_source.hpp"
#include "catalogue/entry.hpp"
#include "catalogue/reader_contract.hpp"

namespace fixtures {

using Bytes = std::vector<std::uint8_t>;

void put_u16(Bytes& b, std::uint32_t v);
void put_u32(Bytes& b, std::uint32_t v);
void put_u64(Bytes& b, std::uint64_t v);
// Eight bytes of v, low first, as text (the data of an extended header).
std::string u64_text(std::uint64_t v);
void put_text(Bytes& b, const std::string& s);
Bytes operator+(Bytes a, const Bytes& b);

// DOS date and time words.
std::uint16_t dos_date(int year, int month, int day);
std::uint16_t dos_time(int hour, int minute, int second);

struct LzhExt {
    std::uint8_t type;
    std::string data;
};

struct LzhMember {
    int level = 0;
    std::string method = "-lh0-";
    std::string path;               // stored path of levels 0 and 1
    std::vector<LzhExt> ext;        // extended headers of levels 1 and 2
    std::string data = "DATA";      // the compressed bytes
    std::optional<std::uint32_t> size;    // uncompressed; the data length when unset
    std::optional<std::uint32_t> packed;  // the compressed-size field; computed when unset
    std::uint16_t time = 0;         // levels 0 and 1
    std::uint16_t date = 0;
    std::uint32_t stamp = 0;        // level 2
    std::uint8_t attributes = 0x20;
    std::uint8_t crc_first = 0x34;  // stored first
    std::uint8_t crc_second = 0x12;
    std::uint8_t os = 'M';
};

// One member: header and data.
Bytes lzh_member(const LzhMember& m);
// Members one after another, with a 0 end marker unless told otherwise.
Bytes lzh_archive(const std::vector<LzhMember>& members, bool end_marker = true);
// An MZ program image of image_size bytes (holding `inside` at offset 64).
Bytes mz_stub(std::uint32_t image_size, const std::string& inside);
// A Windows program: a DOS stub of 128 bytes, a PE header, and one section
// of raw data per text (each padded to whole 512-byte blocks), followed in
// the table by a section without raw data, as uninitialised data has.
Bytes pe_program(const std::vector<std::string>& sections);

struct ArcMember {
    std::uint8_t method = 2;
    std::string name = "FILE.TXT";
    std::string data = "DATA";
    std::optional<std::uint32_t> size;
    std::uint16_t date = 0;
    std::uint16_t time = 0;
    std::uint8_t crc_first = 0x34;
    std::uint8_t crc_second = 0x12;
};

Bytes arc_archive(const std::vector<ArcMember>& members, bool end_header = true);

struct ZipMember {
    std::string name = "file.txt";
    std::uint16_t method = 0;
    std::uint16_t flags = 0;
    std::string data = "DATA";
    std::optional<std::uint64_t> size;
    std::optional<std::uint64_t> packed;  // the compressed size stated; the data length when unset
    std::uint16_t time = 0;
    std::uint16_t date = 0;
    std::uint8_t crc[4] = {0x11, 0x22, 0x33, 0x44};
    std::string extra;
    bool descriptor = false;         // sizes and CRC after the data (flag bit 3, local sizes 0)
    bool signed_descriptor = true;   // the descriptor starts with PK 07 08
    // Sizes 0xFFFFFFFF in both headers, the real ones in a zip64 extra field
    // (zeros in the local one when they follow the data, in a descriptor of
    // 8-byte sizes).
    bool zip64 = false;
};

// Local headers and data, then the central directory and its end record
// (with a zip64 end record and its locator before it when a member is
// zip64). Offsets in the directory count from the start of the archive, so
// that `prefix` bytes put in front leave them off by its length.
Bytes zip_archive(const std::vector<ZipMember>& members, const Bytes& prefix = {});

// Bytes in memory that fail the test once more reads are asked for than
// the budget allows, so that a walk that never ends shows as an error.
class CountingSource final : public catalogue::ByteSource {
public:
    CountingSource(const Bytes& bytes, std::size_t budget) : memory_(bytes), budget_(budget) {}
    std::size_t read_at(std::uint64_t offset, std::span<std::uint8_t> out) override
    {
        if (++reads_ > budget_)
            throw std::runtime_error("read budget exhausted");
        return memory_.read_at(offset, out);
    }
    std::uint64_t size() override { return memory_.size(); }
    std::size_t reads() const { return reads_; }

private:
    catalogue::MemorySource memory_;
    std::size_t budget_;
    std::size_t reads_ = 0;
};

// What a walk over some bytes gave: its result and the entries it filled.
struct Listing {
    catalogue::WalkResult result;
    std::vector<catalogue::ArchiveEntry> entries = std::vector<catalogue::ArchiveEntry>(catalogue::max_entries);
    const catalogue::ArchiveEntry& operator[](int i) const { return entries.at(static_cast<std::size_t>(i)); }
};

// Runs a walker over the bytes in memory.
template <typename Walk>
Listing walk_bytes(const Bytes& bytes, Walk walk)
{
    Listing l;
    catalogue::MemorySource source(bytes);
    l.result = walk(source, l.entries);
    return l;
}

// The names of the entries a walk stored.
std::vector<std::string> names(const Listing& l);

}  // namespace fixtures
