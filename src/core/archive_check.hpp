#pragma once
// Whether an archive holds a file's bytes under a stored path: what tells
// that a tool really moved an edited member or a nested archive back in,
// before the copy outside the archive is let go.
#include <optional>
#include <string>
#include <string_view>
#include <vector>

namespace core {

// One member as its header stands: stored path and CRC as the list shows it.
struct ListedMember {
    std::string path;
    std::string crc;
};

// The members of the archive at path, read by the walker of its family
// ('L', 'Z', 'A', 'P') without touching the catalogue or the screen;
// nothing when it does not open or its headers are broken.
std::optional<std::vector<ListedMember>> list_archive(const char* path, char family);

// The CRC of the file's bytes as the family's headers hold it (CRC-32 for
// 'Z', CRC-16 for the others), in the list's upper-case hex; nothing when
// the file cannot be read.
std::optional<std::string> file_crc_text(std::string_view dos_path, char family);

// Whether members holds stored_path (letter case and "/" or "\" aside)
// with the CRC crc.
bool holds_member(const std::vector<ListedMember>& members, std::string_view stored_path, std::string_view crc);

}  // namespace core
