#pragma once
// The per-drive tree cache file: one line per entry in list order, the depth
// in at least two digits, a space and the entry's full path, CR LF. It lives
// in the drive's root as DOLVAN.DIR, or as DOLVAN_<letter>.DIR in home_dir
// when tree_cache_place is '2'.
#include <span>

#include "dirselect/dir_tree.hpp"

namespace dirselect {

inline constexpr std::size_t cache_name_size = 96;

// The cache file's name for a drive.
void tree_cache_name(char drive_letter, std::span<char> out);

// DOS finds the file (with every attribute).
bool tree_cache_exists(const char* cache_name);

// Fills the tree from the file; false when it cannot be opened. At most 2048
// lines are used (the rest are read and ignored); a line without a space is
// not an entry and is passed over. The root takes the drive letter given.
bool read_tree_cache(DirTree& tree, const char* cache_name, char drive_letter);

// Writes every entry, the paths in the letter case of name_case. A file that
// cannot be created is skipped; one that cannot be written whole is removed,
// so that no cut-short file is taken for the drive's tree.
void write_tree_cache(const DirTree& tree, const char* cache_name);

}  // namespace dirselect
