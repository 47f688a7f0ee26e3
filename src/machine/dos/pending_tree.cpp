/*
 * Keeps a flat map from path to node and builds DOS directory listings from it on demand. A
 * listing is cached when first asked for, and add and remove drop the cached ones that the change
 * touches. Changes made through a pointer from find drop nothing.
 */
#include "machine/dos/pending_tree.hpp"

namespace machine {

namespace {

// The path's directory and whether it lies directly in `dir`.
bool directly_in(const std::string& path, const std::string& dir) {
    if (dir.empty()) return path.find('/') == std::string::npos;
    // With dir "A", "A/B" passes, while "A" itself, "AB" and "A/B/C" do not.
    return path.size() > dir.size() + 1 && path.compare(0, dir.size(), dir) == 0 && path[dir.size()] == '/' &&
           path.find('/', dir.size() + 1) == std::string::npos;
}

}  // namespace

const std::vector<DirEntry>* PendingTree::listing(const std::string& dir) {
    if (!dir.empty()) {
        const Node* n = find(dir);
        if (!n || n->type != host::Type::directory) return nullptr;
    }
    if (auto it = listings_.find(dir); it != listings_.end()) return &it->second;
    std::vector<host::Entry> entries;
    // Sorted keys keep the paths that begin with dir together, and upper_bound skips dir itself.
    // "A-B" sorts between "A" and "A/B", so such a sibling is passed over and does not end the
    // walk.
    for (auto it = dir.empty() ? nodes_.begin() : nodes_.upper_bound(dir); it != nodes_.end(); ++it) {
        if (!dir.empty() && it->first.compare(0, dir.size(), dir) != 0) break;
        if (directly_in(it->first, dir))
            entries.push_back({it->first.substr(dir.empty() ? 0 : dir.size() + 1), it->second.type});
    }
    return &(listings_[dir] = dos_view(std::move(entries), false));
}

PendingTree::Node* PendingTree::find(const std::string& path) {
    const auto it = nodes_.find(path);
    return it == nodes_.end() ? nullptr : &it->second;
}

void PendingTree::add(const std::string& path, Node node) {
    nodes_[path] = node;
    forget_listings_of(path);
}

// Takes out this one path only; nodes below it stay in the map.
void PendingTree::remove(const std::string& path) {
    nodes_.erase(path);
    forget_listings_of(path);
}

void PendingTree::forget_listings_of(const std::string& path) {
    // A change shows in the listing of the directory it lies in and in its
    // own; every other listing stays as it was made.
    const std::size_t slash = path.rfind('/');
    // For "A/B/C" this drops "A/B"; for a top-level "A" it drops the root's listing, kept under
    // the empty key.
    listings_.erase(slash == std::string::npos ? std::string() : path.substr(0, slash));
    listings_.erase(path);
}

bool PendingTree::has_children(const std::string& dir) const {
    for (auto it = nodes_.upper_bound(dir); it != nodes_.end() && it->first.compare(0, dir.size(), dir) == 0; ++it)
        if (it->first.size() > dir.size() && it->first[dir.size()] == '/') return true;
    return false;
}

}  // namespace machine
