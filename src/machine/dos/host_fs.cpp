/*
 * Does the host side of file work on Linux: listing directories, creating, renaming and removing
 * entries, reading and writing open files, and converting times to and from DOS's packed form.
 * Failures come back as errno values with 0 for success, or as an empty optional where a value is
 * returned. A File owns one descriptor, with -1 for none, and its open and create calls drop the
 * old one first. A directory listing keeps the kernel's records in a buffer and sorts small slots
 * that point into it by offset. Path building works on the text alone, without asking the file
 * system.
 */
#include "machine/dos/host_fs.hpp"

#include <dirent.h>
#include <fcntl.h>
#include <pwd.h>
#include <sys/file.h>
#include <sys/stat.h>
#include <sys/statvfs.h>
#include <sys/types.h>
#include <unistd.h>

#include <algorithm>
#include <array>
#include <bit>
#include <cerrno>
#include <climits>
#include <cstddef>
#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <memory>

#include "formats/byte_words.hpp"

namespace machine::host {

namespace {

// A link is seen here only when the mode came from a call that does not follow links; after a
// following stat it shows its target's type.
Type type_of(mode_t mode) {
    if (S_ISREG(mode)) return Type::file;
    if (S_ISDIR(mode)) return Type::directory;
    if (S_ISLNK(mode)) return Type::link;
    return Type::other;
}

Status status_of(const struct stat& st) {
    Status out;
    out.type = type_of(st.st_mode);
    out.size = static_cast<std::uint64_t>(st.st_size);
    out.mtime = st.st_mtim;
    out.mode = st.st_mode;
    out.uid = st.st_uid;
    out.gid = st.st_gid;
    out.device = st.st_dev;
    out.inode = st.st_ino;
    return out;
}

// A name's first eight bytes, big-endian, zero after its end: compared as
// numbers, they order most names without a look at the names themselves.
std::uint64_t sort_key(const char* name, std::size_t size) {
    // Short names are gathered byte by byte, since loading eight bytes at once would read past
    // their end. "AB" gives 4142000000000000h. The cast to an unsigned byte keeps a byte of 80h or
    // more from spreading its sign over the key.
    if (size < 8) {
        std::uint64_t key = 0;
        for (std::size_t i = 0; i < size; ++i) key |= std::uint64_t{static_cast<std::uint8_t>(name[i])} << (56 - 8 * i);
        return key;
    }
    const std::uint64_t w = formats::words::load(name);
    // On a little-endian host the first character is loaded into the lowest byte; swapping makes
    // it the most significant, so that comparing numbers compares the names from the left.
    if constexpr (std::endian::native == std::endian::little) return __builtin_bswap64(w);
    return w;
}

struct DirCloser {
    void operator()(DIR* d) const { closedir(d); }
};

// Removes one entry and, for a directory, everything below it, depth first. Each level works
// relative to its parent's open descriptor, so one descriptor per level stays open during the
// descent. An entry that is already gone counts as removed. Links are unlinked, not followed.
int remove_tree_at(int parent_fd, const char* name) {
    struct stat st;
    if (fstatat(parent_fd, name, &st, AT_SYMLINK_NOFOLLOW) != 0) return errno == ENOENT ? 0 : errno;
    if (!S_ISDIR(st.st_mode)) return unlinkat(parent_fd, name, 0) == 0 ? 0 : errno;
    // O_NOFOLLOW covers a directory replaced by a link since the fstatat above: the open then
    // fails instead of walking into the link's target.
    const int fd = openat(parent_fd, name, O_RDONLY | O_DIRECTORY | O_NOFOLLOW | O_CLOEXEC);
    if (fd < 0) return errno;
    std::unique_ptr<DIR, DirCloser> dir(fdopendir(fd));
    // fdopendir takes the descriptor over only when it succeeds, so on failure it is closed here,
    // after errno is saved from being overwritten by close.
    if (!dir) {
        const int e = errno;
        ::close(fd);
        return e;
    }
    int first_error = 0;
    // The names are collected before anything is removed, because deleting entries while readdir
    // is still walking the directory may change what it returns.
    std::vector<std::string> names;
    while (const dirent* d = readdir(dir.get())) {
        if (std::strcmp(d->d_name, ".") == 0 || std::strcmp(d->d_name, "..") == 0) continue;
        names.emplace_back(d->d_name);
    }
    for (const auto& n : names) {
        const int e = remove_tree_at(dirfd(dir.get()), n.c_str());
        // A failure does not stop the removal: the other entries still go, and the first error is
        // the one reported. Without this the closing rmdir would hide the cause behind its "not
        // empty".
        if (e != 0 && first_error == 0) first_error = e;
    }
    // The stream had to stay open while the children were removed through its descriptor; it is
    // closed before the directory itself goes.
    dir.reset();
    if (unlinkat(parent_fd, name, AT_REMOVEDIR) != 0 && first_error == 0) first_error = errno;
    return first_error;
}

}  // namespace

// Identity is device and inode, change is size and modification time to the nanosecond. Mode and
// owner are not compared, so a change of permissions alone still counts as unchanged.
bool same_file_unchanged(const Status& a, const Status& b) {
    return a.type == b.type && a.device == b.device && a.inode == b.inode && a.size == b.size &&
           a.mtime.tv_sec == b.mtime.tv_sec && a.mtime.tv_nsec == b.mtime.tv_nsec;
}

bool no_room(int error) { return error == ENOSPC || error == EDQUOT || error == EFBIG; }

std::optional<std::uint64_t> free_space(const std::string& path) {
    struct statvfs st;
    if (::statvfs(path.c_str(), &st) != 0) return std::nullopt;
    // f_bavail is what an unprivileged process may use, without the blocks reserved for root, and
    // it is counted in units of f_frsize, not f_bsize.
    return static_cast<std::uint64_t>(st.f_bavail) * st.f_frsize;
}

// Replaces the previous listing with the directory's entries, without "." and "..", in byte order
// of their names. When it fails the listing is left empty.
int DirectoryListing::read(const std::string& dir) {
    slots_.clear();
    large_.reset();
    // The object may have listed a larger directory before; dropping that buffer leaves records_
    // dangling until it points at the built-in one again.
    records_ = small_;
    const int fd = ::open(dir.c_str(), O_RDONLY | O_DIRECTORY | O_CLOEXEC);
    if (fd < 0) return errno;
    // The kernel's records straight, without a directory stream: a listing
    // is an open, two reads and a close. Every read appends to the records.
    constexpr std::size_t longest_record = 512;
    constexpr std::size_t name_at = offsetof(dirent64, d_name);
    std::size_t capacity = sizeof small_;
    std::size_t used = 0;
    int error = 0;
    for (;;) {
        // Less than the longest record's room left: the kernel may have more.
        if (capacity - used < longest_record) {
            const std::size_t bigger = std::max<std::size_t>(32768, 2 * capacity);
            // Slots hold 32-bit offsets into the records, so the buffer must not outgrow them.
            if (bigger > UINT32_MAX) {
                error = EOVERFLOW;
                break;
            }
            auto records = std::make_unique_for_overwrite<char[]>(bigger);
            // The records read so far are copied before the old buffer is released by the move
            // below. Slots already made stay valid because they hold offsets, not pointers.
            std::memcpy(records.get(), records_, used);
            large_ = std::move(records);
            records_ = large_.get();
            capacity = bigger;
        }
        const ssize_t n = ::getdents64(fd, records_ + used, capacity - used);
        if (n < 0) {
            if (errno == EINTR) continue;
            error = errno;
            break;
        }
        if (n == 0) break;
        // No record is shorter than 24 bytes: one reservation for most directories.
        if (slots_.empty()) slots_.reserve(static_cast<std::size_t>(n) / 24);
        const std::size_t end = used + static_cast<std::size_t>(n);
        for (std::size_t at = used; at < end;) {
            const auto* d = reinterpret_cast<const dirent64*>(records_ + at);
            const std::size_t record = d->d_reclen;
            // Taken before `at` moves on to the next record: the slot needs the place of this
            // record's name.
            const std::size_t offset = at + name_at;
            at += record;
            const char* name = d->d_name;
            const std::size_t size = std::strlen(name);
            // Only the two exact names are skipped; a hidden file such as ".a" has size 2 as well
            // but fails the test of its second byte.
            if (name[0] == '.' && (size == 1 || (size == 2 && name[1] == '.'))) continue;
            Type t;
            switch (d->d_type) {
            case DT_REG: t = Type::file; break;
            case DT_DIR: t = Type::directory; break;
            case DT_LNK: t = Type::link; break;
            // Some file systems do not give the type in the record, so the entry is asked for
            // itself, relative to the open directory. One that cannot be examined, for instance
            // because it has just vanished, is left out.
            case DT_UNKNOWN: {
                struct stat st;
                t = ::fstatat(fd, name, &st, AT_SYMLINK_NOFOLLOW) != 0 ? Type::missing : type_of(st.st_mode);
                break;
            }
            default: t = Type::other; break;
            }
            if (t == Type::missing) continue;
            slots_.push_back({sort_key(name, size), static_cast<std::uint32_t>(offset), static_cast<std::uint16_t>(size), t});
        }
        used = end;
    }
    ::close(fd);
    // An error part way through discards the entries already gathered, so a caller never sees half
    // a directory.
    if (error != 0) {
        slots_.clear();
        return error;
    }
    const char* records = records_;
    std::sort(slots_.begin(), slots_.end(), [records](const Slot& a, const Slot& b) {
        // Keys that differ settle the order at once: "AB" comes before "ABC" because the zero
        // after its end is lower than any byte a name can hold.
        if (a.key != b.key) return a.key < b.key;
        // The same first eight bytes: a name that short is the other's beginning.
        if (a.size <= 8 || b.size <= 8) return a.size < b.size;
        // Both names are longer than eight bytes here and agree on the first eight, so only the
        // rest is compared, as unsigned bytes.
        return std::string_view(records + a.offset + 8, a.size - 8u) <
               std::string_view(records + b.offset + 8, b.size - 8u);
    });
    return 0;
}

// With `follow` a link is judged by its target, and a dangling one fails with ENOENT; without it
// the link itself is described. On failure `out` is reset, so no earlier status survives in it.
int status(const std::string& path, Status& out, bool follow) {
    struct stat st;
    const int r = follow ? ::stat(path.c_str(), &st) : ::lstat(path.c_str(), &st);
    if (r != 0) {
        out = Status{};
        return errno;
    }
    out = status_of(st);
    return 0;
}

// Judges by the mode bits alone, and the first class that fits decides, as in the usual Unix
// check: an owner without the write bit gets false even when group or others have it.
bool writable(const Status& st) {
    if (st.uid == geteuid()) return st.mode & S_IWUSR;
    bool in_group = st.gid == getegid();
    if (!in_group) {
        gid_t groups[256];
        // The supplementary groups need not include the effective group, which is why that one was
        // compared separately above.
        const int n = getgroups(256, groups);
        for (int i = 0; i < n && !in_group; ++i) in_group = groups[i] == st.gid;
    }
    if (in_group) return st.mode & S_IWGRP;
    return st.mode & S_IWOTH;
}

int make_directory(const std::string& path) { return ::mkdir(path.c_str(), 0777) == 0 ? 0 : errno; }
int remove_directory(const std::string& path) { return ::rmdir(path.c_str()) == 0 ? 0 : errno; }
int remove_file(const std::string& path) { return ::unlink(path.c_str()) == 0 ? 0 : errno; }

// Creates the file and writes all of `bytes`, or leaves nothing behind. An existing name, a
// dangling link included, fails with EEXIST and is not touched.
int write_new_file(const std::string& path, std::string_view bytes) {
    const int fd = ::open(path.c_str(), O_WRONLY | O_CREAT | O_EXCL | O_NOFOLLOW | O_CLOEXEC, 0666);
    if (fd < 0) return errno;
    int error = 0;
    while (!bytes.empty() && error == 0) {
        const ssize_t n = ::write(fd, bytes.data(), bytes.size());
        if (n < 0 && errno != EINTR) error = errno;
        // A write may take only part of the data; what is left goes into the next turn. An
        // interrupted write removes nothing and is simply repeated.
        if (n > 0) bytes.remove_prefix(static_cast<std::size_t>(n));
    }
    // Some file systems report a failed write only at close, so its result counts too, unless an
    // earlier error is already held.
    if (::close(fd) != 0 && error == 0) error = errno;
    // O_EXCL made sure that this call created the file, so removing it cannot cost anyone's
    // earlier data.
    if (error != 0) ::unlink(path.c_str());
    return error;
}

int rename_no_replace(const std::string& from, const std::string& to) {
    if (::renameat2(AT_FDCWD, from.c_str(), AT_FDCWD, to.c_str(), RENAME_NOREPLACE) == 0) return 0;
    // EINVAL comes from a file system that does not know the flag, ENOSYS from a kernel without
    // the call. Any other error, EEXIST among them, is the real answer.
    if (errno != EINVAL && errno != ENOSYS) return errno;
    // A file system without the flag: check, then rename.
    struct stat st;
    if (::lstat(to.c_str(), &st) == 0) return EEXIST;
    return ::rename(from.c_str(), to.c_str()) == 0 ? 0 : errno;
}

int rename_over(const std::string& from, const std::string& to) {
    return ::rename(from.c_str(), to.c_str()) == 0 ? 0 : errno;
}

std::uint32_t default_file_mode() {
    // umask hands out the old mask only in exchange for a new one, so it is put back straight
    // after. A mask of 022 gives 0644.
    const mode_t mask = ::umask(0);
    ::umask(mask);
    return 0666u & ~static_cast<std::uint32_t>(mask);
}

// Making a file writable gives the bit to the owner only, while making it read-only takes it from
// everyone. So the two are not inverse: 0664 becomes 0444 and then 0644.
int set_writable(const std::string& path, bool make_writable) {
    struct stat st;
    if (::lstat(path.c_str(), &st) != 0) return errno;
    if (S_ISLNK(st.st_mode)) return 0;  // a link has no permissions of its own
    mode_t mode = st.st_mode & 07777;
    mode = make_writable ? (mode | S_IWUSR) : (mode & ~(S_IWUSR | S_IWGRP | S_IWOTH));
    return ::chmod(path.c_str(), mode) == 0 ? 0 : errno;
}

// The caller owns the new directory and has to remove it. An empty TMPDIR is treated like an unset
// one.
std::optional<std::string> make_private_directory(std::string_view prefix) {
    std::string base = "/tmp";
    if (const char* t = std::getenv("TMPDIR"); t && *t) base = t;
    // A relative TMPDIR is made absolute, so the path returned still holds after a change of
    // working directory. mkdtemp writes the final name over the six X's in place.
    std::string templ = join(normalize(base, working_directory()), std::string(prefix) + "XXXXXX");
    if (!::mkdtemp(templ.data())) return std::nullopt;
    return templ;
}

// An empty path or the root itself is refused before anything is touched.
int remove_tree(const std::string& path) {
    if (path.empty() || path == "/") return EINVAL;
    return remove_tree_at(AT_FDCWD, path.c_str());
}

std::string working_directory() {
    // On the stack first: a string that size would be cleared and kept whole.
    char path[PATH_MAX];
    if (::getcwd(path, sizeof path)) return path;
    if (errno != ERANGE) return "/";
    // Reached only when the path did not fit; the buffer doubles until it does. Any other failure,
    // such as a removed working directory, gives "/".
    std::string buf(2 * sizeof path, '\0');
    while (!::getcwd(buf.data(), buf.size())) {
        if (errno != ERANGE) return "/";
        buf.resize(buf.size() * 2);
    }
    // Cuts the string at the terminator getcwd wrote, or the unused zeros would remain part of it.
    buf.resize(std::strlen(buf.c_str()));
    return buf;
}

// A variable that is set but empty gives an empty string, distinct from nothing for one that is
// not set.
std::optional<std::string> environment_variable(const char* name) {
    const char* v = std::getenv(name);
    if (!v) return std::nullopt;
    return std::string(v);
}

std::string home_directory() {
    if (const char* h = std::getenv("HOME"); h && *h) return normalize(h, "/");
    if (const passwd* pw = getpwuid(geteuid()); pw && pw->pw_dir) return normalize(pw->pw_dir, "/");
    return "/";
}

// Makes an absolute path without ".", ".." or doubled slashes; "../x" on the base "/a/b" gives
// "/a/x". Links are not looked up, so ".." after a link drops the link's name and does not lead to
// the parent of its target.
std::string normalize(std::string_view path, std::string_view base) {
    std::vector<std::string_view> parts;
    auto add = [&parts](std::string_view p) {
        std::size_t i = 0;
        while (i < p.size()) {
            std::size_t j = p.find('/', i);
            if (j == std::string_view::npos) j = p.size();
            const std::string_view c = p.substr(i, j - i);
            if (c == "..") {
                // At the root ".." has nothing to take away and is dropped, as the kernel does.
                if (!parts.empty()) parts.pop_back();
            } else if (!c.empty() && c != ".") {
                parts.push_back(c);
            }
            i = j + 1;
        }
    };
    if (path.empty() || path.front() != '/') add(base);
    add(path);
    std::string out;
    for (auto c : parts) {
        out += '/';
        out += c;
    }
    return out.empty() ? "/" : out;
}

// Adds a slash only where `dir` does not end in one. An empty `dir` therefore means the root:
// joined with "a" it gives "/a".
std::string join(std::string_view dir, std::string_view name) {
    std::string out(dir);
    if (out.empty() || out.back() != '/') out += '/';
    out += name;
    return out;
}

// Packs local time into DOS's two words, with years from 1980 in seven bits and seconds in steps
// of two. 13:45:31 becomes 6DAFh and reads back as 13:45:30. Times outside the range are pinned to
// its first or last moment.
void to_dos_time(const std::timespec& t, std::uint16_t& date, std::uint16_t& time) {
    std::tm tm{};
    const std::time_t s = t.tv_sec;
    if (!localtime_r(&s, &tm) || tm.tm_year < 80) {
        date = (1 << 5) | 1;  // 1980-01-01 00:00:00
        time = 0;
        return;
    }
    // tm_year counts from 1900, so 207 is 2107, the last year that 1980 plus seven bits can reach.
    if (tm.tm_year > 207) {
        date = static_cast<std::uint16_t>((127 << 9) | (12 << 5) | 31);
        time = static_cast<std::uint16_t>((23 << 11) | (59 << 5) | 29);
        return;
    }
    date = static_cast<std::uint16_t>(((tm.tm_year - 80) << 9) | ((tm.tm_mon + 1) << 5) | tm.tm_mday);
    time = static_cast<std::uint16_t>((tm.tm_hour << 11) | (tm.tm_min << 5) | (tm.tm_sec / 2));
}

// The fields are not checked; mktime carries those out of range over into their neighbours, so a
// month of 0 becomes December of the year before.
std::timespec from_dos_time(std::uint16_t date, std::uint16_t time) {
    std::tm tm{};
    tm.tm_year = 80 + (date >> 9);
    tm.tm_mon = ((date >> 5) & 0x0F) - 1;
    tm.tm_mday = date & 0x1F;
    tm.tm_hour = time >> 11;
    tm.tm_min = (time >> 5) & 0x3F;
    tm.tm_sec = (time & 0x1F) * 2;
    // Lets the C library work out whether daylight saving time applied at that local time.
    tm.tm_isdst = -1;
    return {std::mktime(&tm), 0};
}

File::~File() { close(); }

File::File(File&& other) noexcept : fd_(other.fd_) { other.fd_ = -1; }

File& File::operator=(File&& other) noexcept {
    // Without this test a self-assignment would close the descriptor and lose it.
    if (this != &other) {
        close();
        fd_ = other.fd_;
        other.fd_ = -1;
    }
    return *this;
}

void File::close() {
    if (fd_ >= 0) ::close(fd_);
    // Marks the object empty, so that closing again, as the destructor does, cannot hit a
    // descriptor number that has since been reused.
    fd_ = -1;
}

namespace {

// An opened descriptor stays only when it is a regular file; it is made
// blocking again (it was opened non-blocking so that a FIFO cannot hang us).
int keep_regular_file(int fd, struct stat& st) {
    if (::fstat(fd, &st) != 0) {
        const int error = errno;
        ::close(fd);
        return error;
    }
    if (!S_ISREG(st.st_mode)) {
        ::close(fd);
        // A directory can be opened for reading without an error, so EISDIR has to be made here.
        // The descriptor is closed on each failing path, and callers must not close it again.
        return S_ISDIR(st.st_mode) ? EISDIR : EACCES;
    }
    ::fcntl(fd, F_SETFL, ::fcntl(fd, F_GETFL) & ~O_NONBLOCK);
    return 0;
}

}  // namespace

// The file held before is closed even when the new open fails; the object is then empty. Links are
// followed here, unlike in create.
int File::open(const std::string& path, Access access) {
    close();
    const int flags = access == Access::read ? O_RDONLY : access == Access::write ? O_WRONLY : O_RDWR;
    // Non-blocking only for the open itself, so that a FIFO cannot hang us.
    const int fd = ::open(path.c_str(), flags | O_CLOEXEC | O_NOCTTY | O_NONBLOCK);
    if (fd < 0) return errno;
    struct stat st;
    if (const int error = keep_regular_file(fd, st)) return error;
    fd_ = fd;
    return 0;
}

int File::create(const std::string& path, bool exclusive, bool read_only) {
    close();
    // With `exclusive` an existing file is an error, otherwise it is emptied. O_NOFOLLOW refuses a
    // link as the last component, so a link's target is never truncated through it.
    const int flags = O_RDWR | O_CREAT | O_CLOEXEC | O_NOCTTY | O_NOFOLLOW | O_NONBLOCK | (exclusive ? O_EXCL : O_TRUNC);
    const int fd = ::open(path.c_str(), flags, 0666);
    if (fd < 0) return errno;
    struct stat st;
    if (const int error = keep_regular_file(fd, st)) return error;
    // Permissions are checked at open, so the handle stays writable.
    if (read_only) ::fchmod(fd, st.st_mode & 07777 & ~(S_IWUSR | S_IWGRP | S_IWOTH));
    fd_ = fd;
    return 0;
}

// `path` receives the generated name only on success; the file stays on disk until someone removes
// it. mkostemp creates it readable and writable for the owner alone, so wider permissions need
// set_mode.
int File::create_unique(const std::string& dir, std::string_view prefix, std::string& path) {
    close();
    std::string name = join(dir, std::string(prefix) + "XXXXXX");
    const int fd = ::mkostemp(name.data(), O_CLOEXEC);
    if (fd < 0) return errno;
    fd_ = fd;
    path = std::move(name);
    return 0;
}

int File::set_mode(std::uint32_t mode) { return ::fchmod(fd_, static_cast<mode_t>(mode & 07777u)) == 0 ? 0 : errno; }

// Keeps reading until the buffer is full or the file ends, so a short `count` with result 0 means
// end of file. On an error `count` still tells how much arrived before it.
int File::read(std::span<std::uint8_t> buffer, std::size_t& count) {
    count = 0;
    while (count < buffer.size()) {
        const ssize_t n = ::read(fd_, buffer.data() + count, buffer.size() - count);
        if (n < 0) {
            if (errno == EINTR) continue;
            return errno;
        }
        if (n == 0) break;
        count += static_cast<std::size_t>(n);
    }
    return 0;
}

int File::write(std::span<const std::uint8_t> data, std::size_t& count) {
    count = 0;
    while (count < data.size()) {
        const ssize_t n = ::write(fd_, data.data() + count, data.size() - count);
        if (n < 0) {
            if (errno == EINTR) continue;
            return errno;
        }
        // A write that takes nothing without an error would repeat forever; it is reported as a
        // full disk.
        if (n == 0) return ENOSPC;
        count += static_cast<std::size_t>(n);
    }
    return 0;
}

int File::seek(std::int64_t offset, int whence, std::int64_t& position) {
    const off_t r = ::lseek(fd_, static_cast<off_t>(offset), whence);
    if (r < 0) return errno;
    position = r;
    return 0;
}

// Cuts or extends the file to the current position; the position itself does not move.
int File::truncate_here() {
    const off_t at = ::lseek(fd_, 0, SEEK_CUR);
    if (at < 0) return errno;
    return ::ftruncate(fd_, at) == 0 ? 0 : errno;
}

int File::stat(Status& out) const {
    struct stat st;
    if (::fstat(fd_, &st) != 0) return errno;
    out = status_of(st);
    return 0;
}

int File::set_mtime(const std::timespec& t) {
    // UTIME_OMIT leaves the access time as it is.
    const std::timespec times[2] = {{0, UTIME_OMIT}, t};
    return ::futimens(fd_, times) == 0 ? 0 : errno;
}

// pread leaves the file position alone, so this can be const and be mixed with read and seek.
int File::read_at(std::uint64_t offset, std::span<std::uint8_t> buffer, std::size_t& count) const {
    count = 0;
    while (count < buffer.size()) {
        const ssize_t n = ::pread(fd_, buffer.data() + count, buffer.size() - count, static_cast<off_t>(offset + count));
        if (n < 0) {
            if (errno == EINTR) continue;
            return errno;
        }
        if (n == 0) break;
        count += static_cast<std::size_t>(n);
    }
    return 0;
}

// Copies a range of `from` to this file's current position and keeps holes as holes. Holes are
// only stepped over, so the destination should have no old data there, and after a hole at the end
// extend_to_position must set the size. The search for data moves the position of `from`.
int File::copy_from(const File& from, std::uint64_t offset, std::uint64_t length) {
    constexpr std::size_t piece = 1 << 16;
    std::vector<std::uint8_t> buffer(piece);
    const std::uint64_t end = offset + length;
    while (offset < end) {
        // Where the next data lies; ENXIO means only a hole is left.
        const off_t data = ::lseek(from.fd_, static_cast<off_t>(offset), SEEK_DATA);
        std::uint64_t skip = 0;
        if (data < 0 && errno == ENXIO) skip = end - offset;
        else if (data >= 0 && static_cast<std::uint64_t>(data) > offset)
            skip = std::min<std::uint64_t>(static_cast<std::uint64_t>(data) - offset, end - offset);
        // Any other lseek failure, as where SEEK_DATA is not supported, leaves `skip` at 0 and the
        // range is copied as plain data. With 200000 bytes whose first 131072 are a hole, one skip
        // is followed by writes of 65536 and 3392 bytes.
        if (skip > 0) {
            if (::lseek(fd_, static_cast<off_t>(skip), SEEK_CUR) < 0) return errno;
            offset += skip;
            continue;
        }
        std::size_t n = 0;
        const std::size_t want = static_cast<std::size_t>(std::min<std::uint64_t>(piece, end - offset));
        if (const int e = from.read_at(offset, std::span<std::uint8_t>(buffer.data(), want), n)) return e;
        if (n == 0) return EIO;  // the source is shorter than it said
        std::size_t written = 0;
        if (const int e = write(std::span<const std::uint8_t>(buffer.data(), n), written)) return e;
        offset += n;
    }
    return 0;
}

// Gives the file its full size after a seek past the end, which alone changes nothing on disk. A
// file that already reaches the position is never shortened, unlike in truncate_here.
int File::extend_to_position() {
    const off_t at = ::lseek(fd_, 0, SEEK_CUR);
    if (at < 0) return errno;
    struct stat st;
    if (::fstat(fd_, &st) != 0) return errno;
    if (st.st_size >= at) return 0;
    return ::ftruncate(fd_, at) == 0 ? 0 : errno;
}

int File::sync() { return ::fsync(fd_) == 0 ? 0 : errno; }

// Does not wait: when another open of the file holds the lock, EWOULDBLOCK comes back at once. The
// lock belongs to the open file and goes when its descriptor is closed.
int File::try_lock_exclusive() {
    while (::flock(fd_, LOCK_EX | LOCK_NB) != 0) {
        if (errno != EINTR) return errno;
    }
    return 0;
}

}  // namespace machine::host
