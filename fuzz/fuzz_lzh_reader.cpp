// The LZH header reader over any bytes, plain or after an MZ program.
#include "catalogue/local_time.hpp"
#include "catalogue/lzh_reader.hpp"
#include "reader_checks.hpp"

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
    catalogue::MemorySource source({data, size});
    const std::int64_t start = catalogue::find_lzh_start(source);
    FUZZ_CHECK(start >= -1 && start < static_cast<std::int64_t>(size));
    const catalogue::TimeZone zone = catalogue::default_time_zone();
    fuzz::check_walk(data, size, [&](catalogue::ByteSource& s, std::span<catalogue::ArchiveEntry> e) {
        return catalogue::walk_lzh(s, e, zone);
    });
    return 0;
}
