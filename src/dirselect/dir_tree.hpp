#pragma once
// A drive's directories as a flat list in pre-order: every directory is
// followed by its whole subtree, each entry with its own name and its depth
// (0 for the root, whose name is the drive letter, ":" and "\"). The list
// lives in one far-heap block for one run of the tree browser.
#include <cstddef>
#include <cstdint>
#include <optional>
#include <span>

#include "machine/pc/far_heap.hpp"

namespace dirselect {

inline constexpr int tree_capacity = 2048;
inline constexpr int tree_name_size = 13;  // 12 characters and the NUL
// One entry in the block: the name, then the depth as a 16-bit little-endian number.
inline constexpr std::size_t tree_entry_size = tree_name_size + 2;
inline constexpr std::size_t tree_block_size = tree_capacity * tree_entry_size;
// The longest full path an entry may have, as DOS can name it.
inline constexpr std::size_t tree_path_limit = 66;

class DirTree {
public:
    // Empty when the far heap cannot give the block.
    static std::optional<DirTree> allocate();

    char* name(int i) { return reinterpret_cast<char*>(entry(i)); }
    const char* name(int i) const { return reinterpret_cast<const char*>(entry(i)); }
    std::int16_t depth(int i) const;
    void set_depth(int i, std::int16_t depth);
    // The name is cut to 12 bytes, never inside a double-byte character.
    void set(int i, const char* name, std::int16_t depth);
    void set_name(int i, const char* name);

    // Entries from..last move one place down (to from + 1 ... last + 1), or back up.
    void open_slot(int from, int last);
    void close_slot(int from, int last);

    // The index of the last used entry.
    std::int16_t last = 0;

private:
    explicit DirTree(machine::FarBlock block) : block_(std::move(block)) {}
    std::uint8_t* entry(int i) { return block_.bytes().data() + static_cast<std::size_t>(i) * tree_entry_size; }
    const std::uint8_t* entry(int i) const {
        return block_.bytes().data() + static_cast<std::size_t>(i) * tree_entry_size;
    }

    machine::FarBlock block_;
};

// The full path of entry index: the root's name, then the names of the
// entry's ancestors and its own, separated by "\" ("C:\", "C:\A\B"). Cut to
// what out holds; out is always NUL-terminated.
void build_tree_path(const DirTree& tree, int index, std::span<char> out);

}  // namespace dirselect
