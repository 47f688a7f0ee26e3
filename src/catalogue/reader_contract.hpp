#pragma once
// What the three header readers share: the result of walking an archive's
// bytes, and the steps around the walk (key bar, opening the file through
// DOS, the error box, sorting).
#include <cstdint>
#include <functional>
#include <span>

#include "catalogue/byte_source.hpp"
#include "catalogue/entry.hpp"

namespace catalogue {

enum class WalkStatus {
    listed,        // the walk ended at the end, an end marker or the entry limit
    no_header,     // nothing that looks like an archive (LZH only; no message)
    format_error,  // a header that does not belong to the format
};

struct WalkResult {
    WalkStatus status = WalkStatus::listed;
    int count = 0;  // entries stored, also on a format error
    bool more = false;  // the walk stopped at the entry limit before the end
};

using Walker = std::function<WalkResult(ByteSource&, std::span<ArchiveEntry>)>;

// The reader steps around a walk: resets archive_size and cursor_index, draws
// the key bar, opens path read-only (-1 when it will not open), walks it into
// the catalogue, closes it, and on a format error shows error_message and
// hands the console back (result 0); else sets last_list_row, sorts and
// returns the count.
std::int16_t read_catalogue(const char* path, const Walker& walk, int error_message);

}  // namespace catalogue
