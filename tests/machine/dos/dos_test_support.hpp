#pragma once
// Temporary host trees for the DOS tests, and a machine whose drive X: is one.
#include <gtest/gtest.h>

#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <memory>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include "machine/dos/dos.hpp"
#include "machine/pc/machine.hpp"

namespace dos_test {

namespace fs = std::filesystem;

// A fresh directory under $TMPDIR (or /tmp), removed with all it holds;
// links are removed as links.
class TempTree {
public:
    TempTree() {
        const char* base = std::getenv("TMPDIR");
        std::string templ = std::string(base && *base ? base : "/tmp") + "/zarvo-test-XXXXXX";
        if (!mkdtemp(templ.data())) throw std::runtime_error("mkdtemp");
        path_ = templ;
    }
    ~TempTree() {
        std::error_code ec;
        fs::remove_all(path_, ec);
    }
    TempTree(const TempTree&) = delete;
    TempTree& operator=(const TempTree&) = delete;

    const fs::path& path() const { return path_; }
    std::string str() const { return path_.string(); }
    fs::path operator/(const std::string& rel) const { return path_ / rel; }

    void file(const std::string& rel, const std::string& content = "") const {
        fs::create_directories((path_ / rel).parent_path());
        std::ofstream(path_ / rel, std::ios::binary) << content;
    }
    void dir(const std::string& rel) const { fs::create_directories(path_ / rel); }
    std::string read(const std::string& rel) const {
        std::ifstream in(path_ / rel, std::ios::binary);
        return std::string(std::istreambuf_iterator<char>(in), {});
    }
    bool exists(const std::string& rel) const {
        std::error_code ec;
        return fs::symlink_status(path_ / rel, ec).type() != fs::file_type::not_found;
    }

private:
    fs::path path_;
};

// A machine with X: over a temporary tree (D: over another, so no test
// touches the home directory), with X: the current drive.
struct DosMachine {
    TempTree tree;
    TempTree home;
    std::unique_ptr<machine::Machine> m;
    std::unique_ptr<machine::MachineScope> scope;

    explicit DosMachine(machine::DosConfig dos = {}) {
        dos.drives.insert(dos.drives.begin(), {'X', tree.str()});
        dos.drives.insert(dos.drives.begin(), {'D', home.str()});
        if (dos.host_working_directory.empty()) dos.host_working_directory = tree.str();
        machine::MachineConfig cfg;
        cfg.dos = dos;
        m = std::make_unique<machine::Machine>(cfg);
        scope = std::make_unique<machine::MachineScope>(*m);
        m->dos().set_drive('X' - 'A');
    }
    machine::Dos& dos() { return m->dos(); }
};

inline std::string text(std::span<const std::uint8_t> b) { return std::string(b.begin(), b.end()); }

// $TMPDIR for the length of a test, where the machine makes its drives.
class ScopedTmpdir {
public:
    explicit ScopedTmpdir(const std::string& dir) {
        if (const char* old = std::getenv("TMPDIR")) old_ = old;
        ::setenv("TMPDIR", dir.c_str(), 1);
    }
    ~ScopedTmpdir() {
        if (old_) ::setenv("TMPDIR", old_->c_str(), 1);
        else ::unsetenv("TMPDIR");
    }
    ScopedTmpdir(const ScopedTmpdir&) = delete;
    ScopedTmpdir& operator=(const ScopedTmpdir&) = delete;

private:
    std::optional<std::string> old_;
};

// The run's private directories under a $TMPDIR whose names start so
// ("zarvo-t-" for T:, "zarvo-z-" for Z:).
inline std::vector<fs::path> private_directories(const TempTree& tmp, std::string_view prefix) {
    std::vector<fs::path> out;
    for (const auto& e : fs::directory_iterator(tmp.path()))
        if (e.path().filename().string().starts_with(prefix)) out.push_back(e.path());
    return out;
}

}  // namespace dos_test
