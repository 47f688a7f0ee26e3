// The ZIP header reader and the central directory it falls back on.
#include "catalogue/zip_reader.hpp"
#include "reader_checks.hpp"

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
    catalogue::MemorySource source({data, size});
    for (const catalogue::CentralRecord& r : catalogue::read_central_directory(source)) {
        std::uint8_t flags[1]{};
        source.read_at(static_cast<std::uint64_t>(r.local_pos) + 7, flags);
        catalogue::zip_name_is_utf8_at(source, r.local_pos, flags[0], "NAME");
    }
    fuzz::check_walk(data, size, [](catalogue::ByteSource& s, std::span<catalogue::ArchiveEntry> e) {
        return catalogue::walk_zip(s, e);
    });
    // The name conversion on its own, for any bytes as a flagged name.
    const std::string name = catalogue::zip_member_name(fuzz::text(data, size), true);
    FUZZ_CHECK(name.size() <= 2 * size);
    return 0;
}
