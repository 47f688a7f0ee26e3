/*
 * Finds the folder of the running executable through /proc and replaces the process with a named
 * program from that folder. Control comes back to the caller only on failure, with the reason
 * already written to the error stream.
 */
#include "frontends/window_handoff.hpp"

#include <unistd.h>

#include <cerrno>
#include <cstring>
#include <vector>

namespace frontends {

namespace {

// The folder of this program's own file, links resolved; empty when the
// system does not say.
std::string own_directory() {
    std::string path(4096, '\0');
    const ssize_t n = ::readlink("/proc/self/exe", path.data(), path.size());
    // readlink cuts a long target without an error, so a result that fills all 4096 bytes may be
    // incomplete and counts as unknown.
    if (n <= 0 || static_cast<std::size_t>(n) >= path.size()) return {};
    path.resize(static_cast<std::size_t>(n));
    return path.substr(0, path.rfind('/'));
}

}  // namespace

std::optional<int> hand_window_to(const char* program, std::span<const std::string> args, LaunchIo& io) {
    const std::string directory = own_directory();
    if (directory.empty()) {
        io.err() << "zarvoj: cannot find " << program << " for the window: this program's own file is unknown\n";
        return std::nullopt;
    }
    std::string path = directory + "/" + program;
    std::vector<char*> argv;
    argv.push_back(path.data());
    for (const std::string& a : args) argv.push_back(const_cast<char*>(a.c_str()));
    argv.push_back(nullptr);
    // A successful execv drops this process's unwritten buffers, so pending output has to go out
    // first.
    io.out().flush();
    io.err().flush();
    ::execv(path.c_str(), argv.data());
    io.err() << "zarvoj: cannot start " << path << " for the window: " << std::strerror(errno) << "\n";
    return std::nullopt;
}

}  // namespace frontends
