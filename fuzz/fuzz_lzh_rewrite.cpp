// The stand-ins' LZH scan over any bytes, whole and in pieces (the two must
// agree), and for an archive that scans, the LHA stand-in's rewrites: a
// Delete of its first member by name and a move-in of a new file. A rewrite
// that reports success leaves an archive that scans again, holding every
// member it kept byte for byte; one that fails leaves the archive as it was.
#include <algorithm>
#include <cstring>
#include <optional>
#include <string>
#include <vector>

#include "fuzz_support.hpp"
#include "machine/dos/stand_in.hpp"
#include "machine/tools/lzh_writer.hpp"
#include "machine/tools/stand_in_archivers.hpp"

namespace {

namespace lzh = machine::lzh;
using Bytes = std::vector<std::uint8_t>;

class QuietIo final : public machine::StandInIo {
public:
    void write(std::string_view) override {}
    int read_byte() override { return 'N'; }
    bool output_is_console() const override { return false; }
};

std::optional<lzh::Listing> scan(std::span<const std::uint8_t> archive) {
    try {
        return lzh::scan_archive(archive);
    } catch (const lzh::FormatError&) {
        return std::nullopt;
    }
}

std::optional<lzh::Listing> scan_in_pieces(std::span<const std::uint8_t> archive) {
    const lzh::ReadAt read = [&](std::uint64_t offset, std::span<std::uint8_t> into) -> std::size_t {
        if (offset >= archive.size()) return 0;
        const std::size_t n = std::min<std::size_t>(into.size(), archive.size() - static_cast<std::size_t>(offset));
        std::memcpy(into.data(), archive.data() + offset, n);
        return n;
    };
    try {
        return lzh::scan_archive(read, archive.size());
    } catch (const lzh::FormatError&) {
        return std::nullopt;
    }
}

bool same_listing(const lzh::Listing& a, const lzh::Listing& b) {
    if (a.first_header != b.first_header || a.entries.size() != b.entries.size()) return false;
    for (std::size_t i = 0; i < a.entries.size(); ++i) {
        const lzh::Entry& x = a.entries[i];
        const lzh::Entry& y = b.entries[i];
        if (x.offset != y.offset || x.header_size != y.header_size || x.data_size != y.data_size || x.path != y.path ||
            x.method != y.method || x.crc != y.crc)
            return false;
    }
    return true;
}

std::span<const std::uint8_t> bytes_of(std::span<const std::uint8_t> archive, const lzh::Entry& e) {
    return archive.subspan(e.offset, e.end() - e.offset);
}

Bytes read_back(fuzz::MachineOnDrive& m) {
    const std::string text = m.drive().read("A.LZH");
    return Bytes(text.begin(), text.end());
}

// After a run of the stand-in: a failure leaves the archive as it was;
// success leaves one that scans, whose members are some of those before,
// unchanged and in their order, then the `added` new ones. Which members
// went is the matcher's business.
std::optional<lzh::Listing> check_after(fuzz::MachineOnDrive& m, int code, std::span<const std::uint8_t> before,
                                        const lzh::Listing& listing, std::size_t added) {
    const Bytes after = read_back(m);
    if (code != machine::exit_codes::ok) {
        FUZZ_CHECK(std::equal(before.begin(), before.end(), after.begin(), after.end()));
        return std::nullopt;
    }
    const auto again = scan(after);
    if (!again) {
        std::fprintf(stderr, "the rewritten archive does not scan\n");
        std::abort();
    }
    FUZZ_CHECK(again->entries.size() >= added);
    std::size_t from = 0;
    for (std::size_t i = 0; i + added < again->entries.size(); ++i) {
        const auto now = bytes_of(after, again->entries[i]);
        bool found = false;
        while (!found && from < listing.entries.size()) {
            const auto was = bytes_of(before, listing.entries[from++]);
            found = std::equal(was.begin(), was.end(), now.begin(), now.end());
        }
        FUZZ_CHECK(found);
    }
    return again;
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
    static fuzz::MachineOnDrive m;
    static const std::unique_ptr<machine::StandIn> lha = machine::make_lha_stand_in();
    const std::span<const std::uint8_t> archive(data, size);
    const auto whole = scan(archive);
    const auto pieces = scan_in_pieces(archive);
    FUZZ_CHECK(whole.has_value() == pieces.has_value());
    if (!whole) return 0;
    FUZZ_CHECK(same_listing(*whole, *pieces));
    for (const lzh::Entry& e : whole->entries) FUZZ_CHECK(e.offset >= whole->first_header && e.end() <= size);
    if (whole->entries.empty()) return 0;

    QuietIo io;
    const std::string gone = whole->entries.front().path;
    m.drive().write("A.LZH", fuzz::text(data, size));
    std::vector<std::string> args = {"d", "-n0p", "C:\\A.LZH", gone};
    if (const auto left = check_after(m, lha->run(m.machine(), args, io), archive, *whole, 0))
        FUZZ_CHECK(left->entries.size() < whole->entries.size());

    const Bytes added(data, data + std::min<std::size_t>(size, 300));
    m.drive().write("A.LZH", fuzz::text(data, size));
    m.drive().write("NEW.TXT", fuzz::text(added.data(), added.size()));
    args = {"m", "-n0", "C:\\A.LZH", "C:\\NEW.TXT"};
    if (const auto grown = check_after(m, lha->run(m.machine(), args, io), archive, *whole, 1)) {
        const lzh::Entry& last = grown->entries.back();
        FUZZ_CHECK(lzh::same_path(last.path, "NEW.TXT"));
        FUZZ_CHECK(last.original_size == added.size() && last.crc == lzh::crc16(added));
    }
    return 0;
}
