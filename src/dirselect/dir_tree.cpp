/*
 * Packs each name and depth into a 15-byte slot of one block and finds paths from order and depth
 * alone, without parent links. Callers keep indexes in range and update last themselves when they
 * open or close a slot.
 */
#include "dirselect/dir_tree.hpp"

#include <cstring>

#include "dirselect/text_cut.hpp"
#include "machine/pc/machine.hpp"

namespace dirselect {

std::optional<DirTree> DirTree::allocate() {
    auto block = machine::pc().far_heap().allocate(tree_block_size);
    if (!block) return std::nullopt;
    return DirTree(std::move(*block));
}

std::int16_t DirTree::depth(int i) const {
    const std::uint8_t* e = entry(i);
    return static_cast<std::int16_t>(e[tree_name_size] | e[tree_name_size + 1] << 8);
}

void DirTree::set_depth(int i, std::int16_t depth) {
    std::uint8_t* e = entry(i);
    const auto value = static_cast<std::uint16_t>(depth);
    e[tree_name_size] = static_cast<std::uint8_t>(value);
    e[tree_name_size + 1] = static_cast<std::uint8_t>(value >> 8);
}

// The length is found before the slot is cleared, and at most 12 of the 13 zeroed bytes are
// filled, so a NUL remains. name must not point into this slot.
void DirTree::set_name(int i, const char* name) {
    char* to = this->name(i);
    const std::size_t n = fitting_length(name, tree_name_size - 1);
    std::memset(to, 0, tree_name_size);
    std::memcpy(to, name, n);
}

void DirTree::set(int i, const char* name, std::int16_t depth) {
    set_name(i, name);
    set_depth(i, depth);
}

// The slot after last must exist, so last may be 2046 at most; slot from keeps its old bytes until
// it is set.
void DirTree::open_slot(int from, int last) {
    if (last < from) return;
    std::memmove(entry(from + 1), entry(from), static_cast<std::size_t>(last - from + 1) * tree_entry_size);
}

// Here last is the last slot filled: from 3 and last 5 move entries 4 to 6 into 3 to 5, over the
// old entry 3.
void DirTree::close_slot(int from, int last) {
    if (last < from) return;
    std::memmove(entry(from), entry(from + 1), static_cast<std::size_t>(last - from + 1) * tree_entry_size);
}

void build_tree_path(const DirTree& tree, int index, std::span<char> out) {
    if (out.empty()) return;
    std::size_t n = 0;
    auto append = [&](const char* text) {
        for (; *text != '\0' && n + 1 < out.size(); ++text) out[n++] = *text;
    };
    append(tree.name(0));
    const int depth = tree.depth(index);
    // Each level's name is that of the nearest entry of that depth at or
    // before the index: in pre-order, the ancestor on that level.
    for (int level = 1; level <= depth; ++level) {
        int j = index;
        while (j > 0 && tree.depth(j) != level) --j;
        if (j == 0) break;  // a list without that level: the path ends here
        append(tree.name(j));
        // Stopping at the entry itself leaves no trailing backslash: with "C:\", A at depth 1 and
        // B at depth 2, index 2 gives "C:\A\B".
        if (j == index) break;
        append("\\");
    }
    out[n] = '\0';
}

}  // namespace dirselect
