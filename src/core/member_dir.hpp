#pragma once
// A member's stored directory, read straight from its header in the archive
// file: what the Shift display shows and what the archivers are given in
// front of the member's name.
#include <cstddef>
#include <span>

namespace core {

// The directory text buffer: a directory and "\" and the terminating NUL.
inline constexpr std::size_t directory_text_size = 80;
using DirectoryText = std::span<char, directory_text_size>;

// The stored directory of catalogue entry index of the LZH archive at
// archive_path, with "\" between its parts and at its end ("DOC\SUB\"), or
// empty: for a member stored without one, when the file does not open or
// the header cannot be read. False only when the directory was too long for
// out and has been cut (never inside a double-byte character).
bool lzh_member_dir(int index, const char* archive_path, DirectoryText out);

// The same for a ZIP member, from the name in its local header.
bool zip_member_dir(int index, const char* archive_path, DirectoryText out);

// The directory of entry index of the archive at the current depth, by the
// archive's tool family; always empty for ARC archives.
bool member_dir(int index, DirectoryText out);

}  // namespace core
