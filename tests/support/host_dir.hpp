/*
 * Gives a test real files to work on: construction makes a uniquely named directory under the
 * system's temporary path, names passed to write, read and exists are relative to it, and
 * destruction deletes the tree.
 */
#pragma once
// A scratch directory on the host for one test, removed with all it holds.
#include <filesystem>
#include <fstream>
#include <string>
#include <string_view>

namespace testing_support {

class HostDir {
public:
    HostDir() {
        std::string templ = (std::filesystem::temp_directory_path() / "zarvo-test-XXXXXX").string();
        // mkdtemp overwrites the X's in place, so it needs a writable buffer, and templ is the
        // real name only after the call.
        if (!mkdtemp(templ.data())) throw std::runtime_error("mkdtemp failed");
        path_ = templ;
    }
    ~HostDir() {
        // The error code keeps remove_all from throwing out of a destructor.
        std::error_code ec;
        std::filesystem::remove_all(path_, ec);
    }
    // A copy would delete the directory while the other object still uses it.
    HostDir(const HostDir&) = delete;
    HostDir& operator=(const HostDir&) = delete;

    const std::filesystem::path& path() const { return path_; }
    std::string str() const { return path_.string(); }

    std::filesystem::path write(const std::string& relative, std::string_view bytes) const {
        const auto file = path_ / relative;
        std::filesystem::create_directories(file.parent_path());
        std::ofstream out(file, std::ios::binary);
        out.write(bytes.data(), static_cast<std::streamsize>(bytes.size()));
        return file;
    }
    std::string read(const std::string& relative) const {
        // A file that cannot be opened reads as empty; exists() tells the two apart.
        std::ifstream in(path_ / relative, std::ios::binary);
        return std::string(std::istreambuf_iterator<char>(in), {});
    }
    bool exists(const std::string& relative) const { return std::filesystem::exists(path_ / relative); }

private:
    std::filesystem::path path_;
};

}  // namespace testing_support
