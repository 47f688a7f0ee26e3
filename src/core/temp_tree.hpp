#pragma once
// Removing directory trees: the temporary directory and what it holds.
namespace core {

// pattern: a path ending in a name or "\*.*". 0 when everything found was
// removed, 1 at the first entry that could not be.
int remove_tree(const char* pattern);

// Removes the directory with all it contains, with the directory monitor's
// recording off meanwhile; the result of remove_tree.
int remove_temp_tree(const char* path);

}  // namespace core
