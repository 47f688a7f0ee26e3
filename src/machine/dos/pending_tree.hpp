#pragma once
// A drive's tree while it lives in DOS only: its directories and empty files
// by their host path below the drive's root ("" is the root, "A/B" below it).
#include <cstdint>
#include <ctime>
#include <map>
#include <string>
#include <vector>

#include "machine/dos/dos_drives.hpp"

namespace machine {

class PendingTree {
public:
    struct Node {
        host::Type type = host::Type::directory;
        bool read_only = false;
        std::timespec time{};
    };

    // The directory's entries as DOS sees them; nullptr when it is none.
    // Valid until the tree next changes in that directory.
    const std::vector<DirEntry>* listing(const std::string& dir);
    Node* find(const std::string& path);
    void add(const std::string& path, Node node);
    void remove(const std::string& path);
    bool has_children(const std::string& dir) const;
    // Parents before their children.
    const std::map<std::string, Node>& nodes() const { return nodes_; }

    static std::string join(const std::string& dir, const std::string& name) {
        return dir.empty() ? name : dir + '/' + name;
    }

private:
    void forget_listings_of(const std::string& path);

    std::map<std::string, Node> nodes_;
    std::map<std::string, std::vector<DirEntry>> listings_;
};

}  // namespace machine
