#pragma once
// The archive a stand-in works on, as a host file read in pieces (memory
// stays small whatever its size), and the new file that takes its place:
// written beside it, locked against every other stand-in while it is made,
// and put in place only while the archive is still the file that was read.
#include <cstdint>
#include <optional>
#include <span>
#include <string>
#include <string_view>
#include <vector>

#include "machine/dos/host_fs.hpp"

namespace machine {

class Dos;

namespace archiver {

class Messages;

class ArchiveSource {
public:
    ArchiveSource() = default;
    // An archive that is not there yet (one about to be made) at `host_path`.
    static ArchiveSource none(std::string host_path);
    // Opens a host file to read it; the host error otherwise.
    static int open(const std::string& host_path, ArchiveSource& out);

    // The status taken again (once a lock is held).
    int refresh() { return file_.stat(status_); }
    bool missing() const { return missing_; }
    std::uint64_t size() const { return status_.size; }
    const std::string& host_path() const { return host_path_; }
    const host::Status& status() const { return status_; }
    const host::File& file() const { return file_; }
    host::File& file() { return file_; }

    // Up to into.size() bytes at `offset`; how many (0 on a read error).
    std::size_t read(std::uint64_t offset, std::span<std::uint8_t> into) const;
    // Exactly `length` bytes at `offset`; nothing when the file ends first.
    std::optional<std::vector<std::uint8_t>> bytes(std::uint64_t offset, std::size_t length) const;

private:
    host::File file_;
    std::string host_path_;
    host::Status status_;
    bool missing_ = false;
};

// The archive opened for reading; reported when it cannot be. One that may
// be missing and is comes back marked missing.
std::optional<ArchiveSource> open_archive_source(Dos& dos, const std::string& path, Messages& out, bool may_be_missing);

// The archive opened to be changed: refused when it is read-only or names no
// host file, then locked against every other stand-in for as long as it
// stays open, and read only once the lock is held, so that two commands on
// one archive run one after the other.
std::optional<ArchiveSource> open_archive_to_change(Dos& dos, const std::string& path, Messages& out,
                                                    bool may_be_missing);

// Writing failed because there was no room: the message that says so.
inline constexpr std::string_view disk_full_message = "書き込めません (ディスクが一杯です):";
// The message for a failed write: the disk-full one when that was the cause.
void report_write_error(Messages& out, int error, std::string_view utf8_text, std::string_view sjis_name);

// A file a host tool was to write in `directory` is missing or short by
// `missing_bytes`: the disk-full message when the room left there is less
// than that, else `utf8_text`.
void report_short_output(Messages& out, const std::string& directory, std::uint64_t missing_bytes,
                         std::string_view utf8_text, std::string_view sjis_name);

// A new file written beside `host_path`, hidden from DOS listings, removed
// unless it is put in place.
class NewFile {
public:
    static std::optional<NewFile> beside(const std::string& host_path);
    NewFile(NewFile&& other) noexcept;
    NewFile& operator=(NewFile&&) = delete;
    NewFile(const NewFile&) = delete;
    NewFile& operator=(const NewFile&) = delete;
    ~NewFile();

    // Each records the first error; later calls do nothing once one failed.
    bool write(std::span<const std::uint8_t> bytes);
    bool copy(const host::File& from, std::uint64_t offset, std::uint64_t length);
    // The file's full length written to disk; false (error recorded) otherwise.
    bool finish();
    // Cuts the file back to `position` (a member written again).
    bool rewind_to(std::uint64_t position);
    int error() const { return error_; }
    std::uint64_t position() const { return position_; }
    const std::string& path() const { return path_; }
    const host::File& file() const { return file_; }

    // Puts the finished file in place of `old` with old's permissions,
    // provided `old` is still the file it was when opened (or still missing);
    // reported and false otherwise, everything left as it was.
    bool replace(const ArchiveSource& old, Messages& out, std::string_view sjis_name);
    // Puts it at `host_path` whatever is there.
    bool put_at(const std::string& host_path);

private:
    NewFile(host::File file, std::string path) : file_(std::move(file)), path_(std::move(path)) {}
    host::File file_;
    std::string path_;
    std::uint64_t position_ = 0;
    int error_ = 0;
};

}  // namespace archiver
}  // namespace machine
