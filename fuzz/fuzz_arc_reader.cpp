// The ARC header reader over any bytes.
#include "catalogue/arc_reader.hpp"
#include "reader_checks.hpp"

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
    fuzz::check_walk(data, size, [](catalogue::ByteSource& s, std::span<catalogue::ArchiveEntry> e) {
        return catalogue::walk_arc(s, e);
    });
    return 0;
}
