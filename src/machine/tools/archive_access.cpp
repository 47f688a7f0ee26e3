/*
 * Opens archives for reading or for a change, and builds the file that takes an archive's place. A
 * change starts with open_archive_to_change, which gives a locked source, or one marked missing
 * when the archive is yet to be made. The new content goes into a NewFile beside the old one;
 * finish syncs it, and replace then renames it into place. The first error while writing stays in
 * error_ and makes the later steps fail at once. A NewFile that never reached its final name is
 * deleted with its object.
 */
#include "machine/tools/archive_access.hpp"

#include <cerrno>
#include <cstdio>
#include <chrono>
#include <thread>

#include "machine/dos/dos.hpp"
#include "machine/tools/archiver_support.hpp"

namespace machine::archiver {

namespace {

// Another stand-in's rewrite of a big archive takes a while; one that holds
// the lock for longer than this is taken to be stuck.
constexpr auto lock_patience = std::chrono::seconds(30);
// With 30 seconds of patience this makes at most about 1500 tries.
constexpr auto lock_poll = std::chrono::milliseconds(20);

// "a/b.lzh" gives "a", "/b.lzh" gives "/", and a bare "b.lzh" gives ".".
std::string parent_of(const std::string& host_path) {
    const std::size_t slash = host_path.rfind('/');
    if (slash == std::string::npos) return ".";
    if (slash == 0) return "/";
    return host_path.substr(0, slash);
}

// Waits for the lock; false when another holds it past our patience.
bool wait_for_lock(host::File& file) {
    const auto give_up = std::chrono::steady_clock::now() + lock_patience;
    for (;;) {
        const int e = file.try_lock_exclusive();
        if (e == 0) return true;
        // An error other than EWOULDBLOCK ends the wait at once, with the same false as a timeout.
        if (e != EWOULDBLOCK || std::chrono::steady_clock::now() >= give_up) return false;
        std::this_thread::sleep_for(lock_poll);
    }
}

}  // namespace

ArchiveSource ArchiveSource::none(std::string host_path) {
    ArchiveSource s;
    s.host_path_ = std::move(host_path);
    s.missing_ = true;
    return s;
}

// Returns 0 or the error number; out is assigned only after both the open and the stat succeed.
// The status kept here is what later checks compare the path against.
int ArchiveSource::open(const std::string& host_path, ArchiveSource& out) {
    ArchiveSource s;
    if (const int e = s.file_.open(host_path, host::File::Access::read)) return e;
    if (const int e = s.file_.stat(s.status_)) return e;
    s.host_path_ = host_path;
    out = std::move(s);
    return 0;
}

// A read error counts as zero bytes, so callers must compare the count with what they asked for.
std::size_t ArchiveSource::read(std::uint64_t offset, std::span<std::uint8_t> into) const {
    if (missing_) return 0;
    std::size_t n = 0;
    return file_.read_at(offset, into, n) == 0 ? n : 0;
}

std::optional<std::vector<std::uint8_t>> ArchiveSource::bytes(std::uint64_t offset, std::size_t length) const {
    // The offset is tested first so that the subtraction cannot wrap. With size 100, offset 90 and
    // length 20, 20 > 10 fails.
    if (offset > size() || length > size() - offset) return std::nullopt;
    std::vector<std::uint8_t> out(length);
    if (read(offset, out) != length) return std::nullopt;
    return out;
}

std::optional<ArchiveSource> open_archive_source(Dos& dos, const std::string& path, Messages& out, bool may_be_missing) {
    const std::optional<std::string> host = dos.dos_to_host_path(path);
    ArchiveSource source;
    const int e = host ? ArchiveSource::open(*host, source) : ENOENT;
    if (e == 0) return source;
    std::uint8_t attributes = 0;
    // ENOENT also stands for a path with no host name, hence the test of host. The archive counts
    // as missing only if DOS finds nothing under that name either.
    if (may_be_missing && e == ENOENT && host && failed(dos.get_attributes(path, attributes))) {
        if (const auto made = dos.host_path_to_create(path)) return ArchiveSource::none(*made);
    }
    out.error("書庫が開けません:", path);
    return std::nullopt;
}

std::optional<ArchiveSource> open_archive_to_change(Dos& dos, const std::string& path, Messages& out,
                                                    bool may_be_missing) {
    const std::optional<std::string> host = writable_archive(dos, path, out);
    if (!host) return std::nullopt;
    // The lock is on the file; one replaced while we waited is opened again.
    for (int tries = 0; tries < 100; ++tries) {
        std::optional<ArchiveSource> source = open_archive_source(dos, path, out, may_be_missing);
        // A missing archive has no file to lock; replace guards that case by refusing to rename
        // over an existing file.
        if (!source || source->missing()) return source;
        if (!wait_for_lock(source->file())) {
            out.error("書庫が他で使われています:", path);
            return std::nullopt;
        }
        host::Status now;
        // If we waited on inode 10 and the holder renamed inode 11 over it, our lock is on a file
        // the path no longer names.
        if (host::status(source->host_path(), now, true) != 0 || now.device != source->status().device ||
            now.inode != source->status().inode)
            continue;
        // What is read from here on is what the lock keeps still.
        if (source->refresh() != 0) continue;
        return source;
    }
    out.error("書庫が他で使われています:", path);
    return std::nullopt;
}

void report_write_error(Messages& out, int error, std::string_view utf8_text, std::string_view sjis_name) {
    if (host::no_room(error)) out.error(disk_full_message, sjis_name);
    out.error(utf8_text, sjis_name);
}

void report_short_output(Messages& out, const std::string& directory, std::uint64_t missing_bytes,
                         std::string_view utf8_text, std::string_view sjis_name) {
    const std::optional<std::uint64_t> room = host::free_space(directory);
    // Blames the disk only when the free space is known and too small: 1000 bytes missing with 400
    // free. Otherwise the caller's text is used.
    out.error(room && *room < missing_bytes ? disk_full_message : utf8_text, sjis_name);
}

std::optional<NewFile> NewFile::beside(const std::string& host_path) {
    host::File file;
    std::string path;
    // Made in the target's own directory because a rename cannot cross file systems.
    if (file.create_unique(parent_of(host_path), ".zarvo-part-", path) != 0) return std::nullopt;
    return NewFile(std::move(file), std::move(path));
}

NewFile::NewFile(NewFile&& other) noexcept
    : file_(std::move(other.file_)), path_(std::move(other.path_)), position_(other.position_), error_(other.error_) {
    // A moved-from string need not be empty, and a path left here would make the other object's
    // destructor delete the file.
    other.path_.clear();
}

NewFile::~NewFile() {
    file_.close();
    if (!path_.empty()) host::remove_file(path_);
}

bool NewFile::write(std::span<const std::uint8_t> bytes) {
    if (error_ != 0) return false;
    std::size_t written = 0;
    error_ = file_.write(bytes, written);
    // Counts the bytes that did get written, even when the write failed part way.
    position_ += written;
    return error_ == 0;
}

bool NewFile::copy(const host::File& from, std::uint64_t offset, std::uint64_t length) {
    if (error_ != 0) return false;
    error_ = file_.copy_from(from, offset, length);
    if (error_ == 0) position_ += length;
    return error_ == 0;
}

bool NewFile::rewind_to(std::uint64_t position) {
    if (error_ != 0) return false;
    std::int64_t at = 0;
    // Seeks first because the cut is made at the current position; position_ changes only when
    // both steps succeed.
    error_ = file_.seek(static_cast<std::int64_t>(position), SEEK_SET, at);
    if (error_ == 0) error_ = file_.truncate_here();
    if (error_ == 0) position_ = position;
    return error_ == 0;
}

bool NewFile::finish() {
    if (error_ == 0) error_ = file_.extend_to_position();
    if (error_ == 0) error_ = file_.sync();
    return error_ == 0;
}

bool NewFile::replace(const ArchiveSource& old, Messages& out, std::string_view sjis_name) {
    if (error_ != 0 || path_.empty()) return false;
    const std::uint32_t mode = old.missing() ? host::default_file_mode() : old.status().mode;
    // Set before the rename, so the archive's name never shows a file with the wrong permissions.
    if (const int e = file_.set_mode(mode)) {
        report_write_error(out, e, "書庫が書き換えられません:", sjis_name);
        return false;
    }
    int e = 0;
    if (old.missing()) {
        // The archive was absent when opened, so one found now is someone else's and is kept.
        e = host::rename_no_replace(path_, old.host_path());
        if (e == EEXIST) {
            out.error("書庫が他で作られたので, 書き換えません:", sjis_name);
            return false;
        }
    } else {
        host::Status now;
        if (host::status(old.host_path(), now, true) != 0 || !host::same_file_unchanged(now, old.status())) {
            out.error("書庫が読んだ後で変わったので, 書き換えません:", sjis_name);
            return false;
        }
        e = host::rename_over(path_, old.host_path());
    }
    if (e != 0) {
        report_write_error(out, e, "書庫が書き換えられません:", sjis_name);
        return false;
    }
    // The temporary name is gone; an empty path stops the destructor from removing it and a second
    // replace from running.
    path_.clear();
    return true;
}

// Unlike replace, this takes over whatever file is at the path without checking for changes, and
// leaves the message to the caller.
bool NewFile::put_at(const std::string& host_path) {
    if (error_ != 0 || path_.empty()) return false;
    // A file replaced keeps its permissions.
    host::Status old;
    const std::uint32_t mode = host::status(host_path, old, true) == 0 && old.type == host::Type::file
                                   ? old.mode
                                   : host::default_file_mode();
    if (file_.set_mode(mode) != 0 || host::rename_over(path_, host_path) != 0) return false;
    path_.clear();
    return true;
}

}  // namespace machine::archiver
