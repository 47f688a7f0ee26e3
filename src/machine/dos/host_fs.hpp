#pragma once
// The host file system as DOS on this machine uses it: the one place that
// makes POSIX file calls. Results carry the host error number (0 = success);
// turning it into a DOS result is the caller's business.
#include <cstddef>
#include <cstdint>
#include <ctime>
#include <memory>
#include <optional>
#include <span>
#include <string>
#include <string_view>
#include <vector>

namespace machine::host {

enum class Type : std::uint8_t { missing, file, directory, link, other };

struct Entry {
    std::string name;
    Type type;  // as the directory holds it (a link is a link)
};

struct Status {
    Type type = Type::missing;
    std::uint64_t size = 0;
    std::timespec mtime{};
    std::uint32_t mode = 0;
    std::uint32_t uid = 0, gid = 0;
    std::uint64_t device = 0, inode = 0;
};

// The same file, unchanged: device, inode, size and modification time alike.
bool same_file_unchanged(const Status& a, const Status& b);
// A full disk, a quota or a file-size limit: no room for what was written.
bool no_room(int error);
// Bytes this user may still write on the file system holding `path`.
std::optional<std::uint64_t> free_space(const std::string& path);

// The entries of a directory except "." and "..", sorted by name (bytes),
// as views into the kernel's own records, which it keeps: a listing copies
// no name, and its sort moves small slots instead of strings.
class DirectoryListing {
public:
    DirectoryListing() = default;
    DirectoryListing(const DirectoryListing&) = delete;
    DirectoryListing& operator=(const DirectoryListing&) = delete;

    int read(const std::string& dir);
    std::size_t size() const { return slots_.size(); }
    std::string_view name(std::size_t i) const { return {records_ + slots_[i].offset, slots_[i].size}; }
    Type type(std::size_t i) const { return slots_[i].type; }

private:
    struct Slot {
        std::uint64_t key;  // the first eight bytes, big-endian, zero after the end: most comparisons end here
        std::uint32_t offset;
        std::uint16_t size;
        Type type;
    };
    // A small directory's records fit in the listing itself, which its
    // caller keeps on a stack the calls before have touched already; a
    // larger one goes on on the heap, so that a start does not fault in
    // stack pages for a few names.
    alignas(8) char small_[4096];
    std::unique_ptr<char[]> large_;
    char* records_ = small_;
    std::vector<Slot> slots_;
};
// lstat (follow = false) or stat.
int status(const std::string& path, Status& out, bool follow);
// Would this process's user get write permission by the mode bits (the
// owner, group or other class that applies)? Root is not special here, so the
// read-only attribute means the same for every user.
bool writable(const Status& st);

int make_directory(const std::string& path);
int remove_directory(const std::string& path);
int remove_file(const std::string& path);  // never follows a link
// A new file holding `bytes`; EEXIST when the name is taken.
int write_new_file(const std::string& path, std::string_view bytes);
// Fails with EEXIST when `to` exists; never follows links.
int rename_no_replace(const std::string& from, const std::string& to);
// Replaces whatever is at `to`; EXDEV across file systems.
int rename_over(const std::string& from, const std::string& to);
// The permission bits a new file gets under the process's umask.
std::uint32_t default_file_mode();
// Clears every write bit, or gives the owner write permission back.
int set_writable(const std::string& path, bool writable);

// A fresh directory only this user can enter, under $TMPDIR or /tmp.
std::optional<std::string> make_private_directory(std::string_view prefix);
// Removes a tree without following links (a link is removed as a link).
// Carries on past entries it cannot remove; returns the first error.
int remove_tree(const std::string& path);

std::string working_directory();
std::optional<std::string> environment_variable(const char* name);
std::string home_directory();

// "/a/b/../c/./d/" -> "/a/c/d"; relative paths are taken from `base`.
std::string normalize(std::string_view path, std::string_view base);
// "/a/b" + "c" -> "/a/b/c"; "/" + "c" -> "/c".
std::string join(std::string_view dir, std::string_view name);

// Host time and DOS date/time words, in local time.
void to_dos_time(const std::timespec& t, std::uint16_t& date, std::uint16_t& time);
std::timespec from_dos_time(std::uint16_t date, std::uint16_t time);

// An open host file; closes itself.
class File {
public:
    enum class Access { read, write, read_write };
    File() = default;
    ~File();
    File(File&& other) noexcept;
    File& operator=(File&& other) noexcept;
    File(const File&) = delete;
    File& operator=(const File&) = delete;

    // Opens an existing regular file (following links); anything else that
    // is not a regular file fails with EACCES without blocking (a FIFO).
    int open(const std::string& path, Access access);
    // Creates or truncates a regular file; a final link is not followed
    // (ELOOP). `exclusive`: fails with EEXIST when the name exists.
    int create(const std::string& path, bool exclusive, bool read_only);
    // A fresh file in `dir` named `prefix` and six random characters; its
    // name in `path`.
    int create_unique(const std::string& dir, std::string_view prefix, std::string& path);
    int set_mode(std::uint32_t mode);
    // Takes a descriptor opened elsewhere (-1 leaves the file closed).
    void adopt(int fd) { close(); fd_ = fd; }
    bool is_open() const { return fd_ >= 0; }
    int descriptor() const { return fd_; }
    void close();

    // Reads until the buffer is full or the end; `count` is what was read.
    int read(std::span<std::uint8_t> buffer, std::size_t& count);
    // Writes all or stops at the first error; `count` is what was written.
    int write(std::span<const std::uint8_t> data, std::size_t& count);
    int seek(std::int64_t offset, int whence, std::int64_t& position);
    // Cuts or extends the file to the current position.
    int truncate_here();
    int stat(Status& out) const;
    int set_mtime(const std::timespec& t);
    // Reads at `offset` without moving the position, until the buffer is full
    // or the end; `count` is what was read.
    int read_at(std::uint64_t offset, std::span<std::uint8_t> buffer, std::size_t& count) const;
    // Copies `length` bytes from `from` at `offset` to the current position,
    // in pieces; holes in the source stay holes (extend_to_position then
    // gives the file its size).
    int copy_from(const File& from, std::uint64_t offset, std::uint64_t length);
    // A file that ends in a hole gets its full length.
    int extend_to_position();
    int sync();
    // An exclusive lock on the whole file, shared by every process that
    // asks for one (flock); EWOULDBLOCK when another holds it. Closing the
    // file lets it go.
    int try_lock_exclusive();

private:
    int fd_ = -1;
};

}  // namespace machine::host
