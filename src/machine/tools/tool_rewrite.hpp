#pragma once
// Changing an archive with a host tool (zip, arc): the tool works on a
// private copy, every member it wrote is checked against its source, one
// that did not come back whole is written again stored, and only then does
// the copy take the archive's place (the archive locked all the while).
#include <cstdint>
#include <functional>
#include <optional>
#include <span>
#include <string>
#include <string_view>
#include <vector>

#include "machine/tools/archive_access.hpp"
#include "machine/tools/archiver_support.hpp"

namespace machine::archiver {

// A file copied into the stage for the tool, under the name the tool is
// given (relative to the stage, "/" separators).
struct StagedFile {
    const IncomingFile* file = nullptr;
    std::string name;
    std::string host_path;    // the staged copy
    std::string source_path;  // the file itself, which the member is checked against
    std::uint64_t size = 0;
};

// The private directory a tool works in: the archive's copy and the stage.
class ToolWork {
public:
    // A fresh private directory whose work copy is to be `work_name`;
    // reported when it cannot be made.
    static std::optional<ToolWork> make(std::string_view work_name, Messages& out);
    // Copies the archive (when there is one) in as the work copy; reported
    // when that cannot be done.
    bool bring(const ArchiveSource& archive, Messages& out) const;
    const std::string& work() const { return work_; }
    const Scratch& scratch() const { return scratch_; }
    std::string stage() const { return scratch_.file("stage"); }

    // Copies each file into the stage under the name `name_for` gives it
    // (nothing: left out, reported by name_for); one that cannot be copied
    // is reported and sets `trouble`.
    std::vector<StagedFile> stage_files(Dos& dos, std::span<const IncomingFile> files,
                                        const std::function<std::optional<std::string>(const IncomingFile&)>& name_for,
                                        Messages& out, bool& trouble) const;

    // Runs the tool; false (its output shown) when it did not succeed.
    bool run(Machine& m, const std::vector<std::string>& argv, const std::string& directory, Messages& out) const;

    // Puts the work copy in place of the archive (NewFile::replace's rules);
    // a work copy the tool removed (every member deleted) removes the archive.
    bool install(const ArchiveSource& archive, Messages& out, std::string_view sjis_name) const;

private:
    ToolWork(Scratch scratch, std::string work) : scratch_(std::move(scratch)), work_(std::move(work)) {}
    Scratch scratch_;
    std::string work_;
};

struct AddTool {
    // The argument vector that puts `names` (in the stage) into `work`,
    // without compressing them when `store`.
    std::function<std::vector<std::string>(const std::string& work, std::span<const std::string> names, bool store)>
        command;
    // The staged files the work copy does not hold whole (indices), checked
    // against the files themselves; nothing when the work copy is not the
    // old archive plus these files.
    std::function<std::optional<std::vector<std::size_t>>(Machine& m, const ToolWork& work,
                                                          std::span<const StagedFile> staged)>
        broken;
};

// Puts staged files into the archive with the tool, checked, and removes
// their sources when `move`; the exit code. Each file's line is written
// before the tool runs, the outcome after it.
int add_with_tool(Machine& m, ToolWork& work, const ArchiveSource& archive, const std::string& dos_name,
                  std::span<const StagedFile> staged, const AddTool& tool, bool move, bool trouble, Messages& out);

// Deletes with the tool (`argv` run in the work directory) and installs the
// result once `holds_the_rest` accepts it; false when anything failed
// (reported, the archive as it was). `prepare`, when given, works on the
// work copy before the tool runs (false: the Delete fails).
bool delete_with_tool(Machine& m, const ToolWork& work, const ArchiveSource& archive, const std::string& dos_name,
                      const std::vector<std::string>& argv, const std::function<bool()>& holds_the_rest, Messages& out,
                      const std::function<bool()>& prepare = {});

// The CRC-32 of a host file's bytes (ZIP's CRC), read in pieces.
std::optional<std::uint32_t> host_file_crc32(const std::string& host_path);
// The CRC-16 of a host file's bytes (the LZH and ARC CRC).
std::optional<std::uint16_t> host_file_crc16(const std::string& host_path);
// True when two host files hold the same bytes.
bool same_host_bytes(const std::string& a, const std::string& b);

}  // namespace machine::archiver
