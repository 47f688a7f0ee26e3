#pragma once
// Ordering the catalogue by name, extension, size or date, either way, or
// leaving it in file order; members that are archives always come first,
// grouped by kind. The order is chosen in a small dialog and kept for the
// whole run, so every later read of an archive is ordered the same way.
#include <cstdint>

#include "catalogue/entry.hpp"

namespace catalogue {

// The codes of sort_order: a key number for ascending, five more for
// descending. No sorting is always stored as 5.
namespace order {
inline constexpr std::int16_t name = 1;
inline constexpr std::int16_t extension = 2;
inline constexpr std::int16_t size = 3;
inline constexpr std::int16_t date = 4;
inline constexpr std::int16_t none = 5;
inline constexpr std::int16_t descending = 5;  // added to a key number
}  // namespace order

// 4 for a name containing ".LZH", else 2 for ".ARC", else 3 for ".ZIP", else
// 1 (after upper-casing a copy); the higher group goes first.
int archive_group(const char* name);

// For the quick sort, under the catalogue's sort_order: negative when a
// goes first, positive when b does, 0 when they are equal.
int compare_by_name(const ArchiveEntry& a, const ArchiveEntry& b);
int compare_by_extension(const ArchiveEntry& a, const ArchiveEntry& b);
int compare_by_size(const ArchiveEntry& a, const ArchiveEntry& b);
int compare_by_date(const ArchiveEntry& a, const ArchiveEntry& b);

// Orders entries 0 .. count-1 by the catalogue's sort_order, each moved whole (its tag
// too); 5 (and 10) keep file order, and so does a count of 1 or less.
void sort_catalogue(std::int16_t count);

// The sort dialog: a key and then a direction. Stores the chosen code in out
// and returns 1, or returns 0 when left with Esc (out unchanged). The screen
// under the dialog is given back either way.
int choose_sort_order(std::int16_t& out);

}  // namespace catalogue
