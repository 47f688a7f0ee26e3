#pragma once
// Reading a drive's directory structure through DOS into the tree.
#include "dirselect/dir_tree.hpp"

namespace dirselect {

// Fills entries 1 ... with the directories of drive_letter's drive, depth
// first in the order DOS lists them, using the settings' search attribute.
// The running count is shown at column 25 of row 15. Esc stops the scan
// (keeping what was found, after message 4); so does reaching 2048 entries,
// silently. Directories whose full path would be longer than DOS can name
// are left out. Entry 0 is left as it is; tree.last becomes the count.
void scan_tree(DirTree& tree, char drive_letter);

}  // namespace dirselect
