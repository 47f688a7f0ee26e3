// A member's stored directory read back from its header, for the entries the
// LZH and ZIP readers list and for a header at the very start: always a
// terminated text, and one ending in "\" unless it was cut.
#include <cstring>
#include <string>

#include "catalogue/entry.hpp"
#include "catalogue/local_time.hpp"
#include "catalogue/lzh_reader.hpp"
#include "catalogue/zip_reader.hpp"
#include "core/member_dir.hpp"
#include "fuzz_support.hpp"
#include "state/program_state.hpp"

namespace {

using MemberDir = bool (*)(int, const char*, core::DirectoryText);

void check_dirs(MemberDir member_dir, int count) {
    // An entry past the listed ones points at the first byte.
    state::program.catalogue.entries[static_cast<std::size_t>(count)].header_pos = 0;
    for (int i = 0; i <= count; ++i) {
        char out[core::directory_text_size + 1];
        out[core::directory_text_size] = '#';
        const bool whole = member_dir(i, "C:\\A.ARK", std::span<char, core::directory_text_size>(out, core::directory_text_size));
        FUZZ_CHECK(out[core::directory_text_size] == '#');
        FUZZ_CHECK(fuzz::terminated({out, core::directory_text_size}));
        const std::size_t length = std::strlen(out);
        if (whole && length > 0 && out[length - 1] != '\\') {
            std::fprintf(stderr, "entry %d at %d: directory \"%s\" without its closing \"\\\"\n", i,
                         state::program.catalogue.entries[static_cast<std::size_t>(i)].header_pos, out);
            std::abort();
        }
        if (!whole) FUZZ_CHECK(length > 0);
    }
}

template <typename Walk>
void walk_and_check(const std::uint8_t* data, std::size_t size, Walk walk, MemberDir member_dir) {
    state::program.catalogue = catalogue::Catalogue{};
    catalogue::MemorySource source({data, size});
    const int listed = walk(source, std::span(state::program.catalogue.entries).first(catalogue::max_entries - 1)).count;
    check_dirs(member_dir, listed);
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
    static fuzz::MachineOnDrive machine;
    machine.drive().write("A.ARK", fuzz::text(data, size));
    const catalogue::TimeZone zone = catalogue::default_time_zone();
    walk_and_check(
        data, size,
        [&](catalogue::ByteSource& s, std::span<catalogue::ArchiveEntry> e) { return catalogue::walk_lzh(s, e, zone); },
        core::lzh_member_dir);
    walk_and_check(
        data, size, [](catalogue::ByteSource& s, std::span<catalogue::ArchiveEntry> e) { return catalogue::walk_zip(s, e); },
        core::zip_member_dir);
    return 0;
}
