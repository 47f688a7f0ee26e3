/*
 * Changes an archive through an external tool without touching the archive until the result has
 * been checked. ToolWork owns a scratch directory with a work copy and a "stage" directory of
 * input files. Adding and deleting both go through bring, run, a check and install, and stop at
 * the first failure; stage_files has to come before add_with_tool, which works from its result.
 * The helpers at the end read host files in 64 KiB pieces for checksums and comparison.
 */
#include "machine/tools/tool_rewrite.hpp"

#include <zlib.h>

#include "machine/dos/dos.hpp"
#include "machine/dos/host_fs.hpp"
#include "machine/pc/machine.hpp"
#include "machine/tools/lzh_writer.hpp"
#include "machine/tools/stand_in_archivers.hpp"

namespace machine::archiver {

namespace {

constexpr std::string_view add_failed = "格納できませんでした. 書庫も元のファイルもそのままです:";

}  // namespace

std::optional<ToolWork> ToolWork::make(std::string_view work_name, Messages& out) {
    auto scratch = Scratch::make();
    if (!scratch || host::make_directory(scratch->file("stage")) != 0) {
        out.error("作業用のディレクトリが作れません.");
        return std::nullopt;
    }
    // The path is taken before the scratch object is moved from; inside the constructor call
    // below, the order of the two would not be fixed.
    const std::string work = scratch->file(work_name);
    return ToolWork(std::move(*scratch), work);
}

bool ToolWork::bring(const ArchiveSource& archive, Messages& out) const {
    // Without an archive no work file is created, and the tool starts from nothing.
    if (archive.missing()) return true;
    host::File copy;
    int e = copy.create(work_, true, false);
    // Each step runs only while e is 0, so the error reported is the first one.
    if (e == 0) e = copy.copy_from(archive.file(), 0, archive.size());
    if (e == 0) e = copy.extend_to_position();
    if (e != 0) report_write_error(out, e, "作業用のファイルが作れません.", {});
    return e == 0;
}

std::vector<StagedFile> ToolWork::stage_files(
    Dos& dos, std::span<const IncomingFile> files,
    const std::function<std::optional<std::string>(const IncomingFile&)>& name_for, Messages& out,
    bool& trouble) const {
    std::vector<StagedFile> staged;
    const std::string root = stage();
    for (const IncomingFile& f : files) {
        const std::optional<std::string> name = name_for(f);
        // A file left out by name_for is skipped without touching `trouble`, unlike one that
        // cannot be read.
        if (!name) continue;
        const auto source = dos.dos_to_host_path(f.dos_path);
        if (!source) {
            out.error("ファイルが読めません:", f.dos_path);
            trouble = true;
            continue;
        }
        // The stage holds the name's bytes as they are, directories and all.
        std::string path = root;
        std::size_t start = 0;
        // For "a/b/c.txt" the loop makes a and then a/b under the root, leaving "c.txt" for the
        // line after it. The result of make_directory is ignored because an earlier file may
        // already have made the directory; if one is really absent, the copy below fails and is
        // reported.
        for (std::size_t slash; (slash = name->find('/', start)) != std::string::npos; start = slash + 1) {
            path += "/" + name->substr(start, slash - start);
            host::make_directory(path);
        }
        path += "/" + name->substr(start);
        host::Status st;
        if (!copy_host_file(*source, path, true) || host::status(path, st, false) != 0) {
            out.error("ファイルが読めません:", f.dos_path);
            trouble = true;
            continue;
        }
        // The entry points into the caller's `files`, which must therefore outlive the returned
        // list. The size is that of the staged copy, not of the source.
        staged.push_back({&f, *name, path, *source, st.size});
    }
    return staged;
}

bool ToolWork::run(Machine& m, const std::vector<std::string>& argv, const std::string& directory,
                   Messages& out) const {
    const ToolResult r = run_tool(m, argv, directory);
    // Any exit code but 0 is a failure, even if the tool meant it as a mere warning.
    if (r.started && r.exit_code == 0) return true;
    out.tool_output(r.output);
    return false;
}

bool ToolWork::install(const ArchiveSource& archive, Messages& out, std::string_view sjis_name) const {
    host::Status st;
    if (host::status(work_, st, false) != 0) {
        // Neither a work copy nor an archive exists, so there is nothing to remove and that counts
        // as success.
        if (archive.missing()) return true;
        host::Status now;
        // Removal does not go through NewFile::replace, so the test that the archive is still the
        // one that was read has to be made here.
        if (host::status(archive.host_path(), now, true) != 0 || !host::same_file_unchanged(now, archive.status())) {
            out.error("書庫が読んだ後で変わったので, 書き換えません:", sjis_name);
            return false;
        }
        return host::remove_file(archive.host_path()) == 0;
    }
    ArchiveSource finished;
    auto file = NewFile::beside(archive.host_path());
    if (ArchiveSource::open(work_, finished) != 0 || !file) {
        out.error("書庫が書き換えられません:", sjis_name);
        return false;
    }
    // The content goes into a new file first. No result is looked at after the copy; finish() is
    // the check on the writing and must succeed before replace() is called.
    file->copy(finished.file(), 0, finished.size());
    if (!file->finish()) {
        report_write_error(out, file->error(), "書庫が書き換えられません:", sjis_name);
        return false;
    }
    return file->replace(archive, out, sjis_name);
}

// `trouble` carries over from staging: it does not stop the work, but turns a successful end into
// some_failed.
int add_with_tool(Machine& m, ToolWork& work, const ArchiveSource& archive, const std::string& dos_name,
                  std::span<const StagedFile> staged, const AddTool& tool, bool move, bool trouble, Messages& out) {
    Dos& dos = m.dos();
    std::vector<std::string> names;
    for (const StagedFile& s : staged) names.push_back(s.name);
    // Each file is named as its work begins; what became of it follows.
    for (const StagedFile& s : staged) out.file("格納:", s.file->stored);
    show_lines_now(m);
    if (!work.bring(archive, out)) return exit_codes::bad_archive;
    // The tool runs inside the stage because the names are relative to it.
    if (!work.run(m, tool.command(work.work(), names, false), work.stage(), out)) {
        out.error(add_failed, dos_name);
        return exit_codes::bad_archive;
    }
    // There are three outcomes: no value means the work copy as a whole is unusable and a retry is
    // pointless, an empty list means every file came back whole, and otherwise the list holds
    // indices into `staged`. With three staged files and a list of {1}, only the second is written
    // again.
    std::optional<std::vector<std::size_t>> broken = tool.broken(m, work, staged);
    if (broken && !broken->empty()) {
        // Written again without compression, which the tool gets right.
        std::vector<std::string> again;
        for (std::size_t i : *broken) again.push_back(staged[i].name);
        if (!work.run(m, tool.command(work.work(), again, true), work.stage(), out)) {
            out.error(add_failed, dos_name);
            return exit_codes::bad_archive;
        }
        // All staged files are checked again, not just the rewritten ones, since the second run
        // changed the work copy. There is no third attempt.
        broken = tool.broken(m, work, staged);
    }
    if (!broken || !broken->empty()) {
        if (broken)
            for (std::size_t i : *broken) out.error("書庫に正しく書き込めません:", staged[i].file->stored);
        else
            out.error("書き込んだ書庫が読み出せません:", dos_name);
        out.error(add_failed, dos_name);
        return exit_codes::bad_archive;
    }
    if (!work.install(archive, out, dos_name)) {
        out.error(add_failed, dos_name);
        return exit_codes::bad_archive;
    }
    // Sources are deleted only once the new archive is in place, so a failure before this point
    // loses no file. A source that cannot be deleted does not undo the archive or stop the loop.
    for (const StagedFile& s : staged) {
        if (move && failed(dos.unlink(s.file->dos_path))) {
            out.error("元のファイルが削除できません:", s.file->dos_path);
            trouble = true;
        }
    }
    out.summary(std::to_string(staged.size()) + " 個のファイルを格納しました.");
    return trouble ? exit_codes::some_failed : exit_codes::ok;
}

bool delete_with_tool(Machine& m, const ToolWork& work, const ArchiveSource& archive, const std::string& dos_name,
                      const std::vector<std::string>& argv, const std::function<bool()>& holds_the_rest,
                      Messages& out, const std::function<bool()>& prepare) {
    constexpr std::string_view failure = "削除できませんでした. 書庫はそのままです:";
    if (!work.bring(archive, out)) return false;
    // This has to follow bring, since it changes the work copy. An empty function tests false and
    // is skipped.
    if (prepare && !prepare()) {
        out.error(failure, dos_name);
        return false;
    }
    if (!work.run(m, argv, work.scratch().path(), out)) {
        out.error(failure, dos_name);
        return false;
    }
    // This is asked even when the tool removed the work copy along with its last member, so the
    // callback must accept that case for install to remove the archive.
    if (!holds_the_rest()) {
        out.error("書き込んだ書庫が読み出せません:", dos_name);
        out.error(failure, dos_name);
        return false;
    }
    if (!work.install(archive, out, dos_name)) {
        out.error(failure, dos_name);
        return false;
    }
    return true;
}

namespace {

// Hands a host file's bytes to `sum` piece by piece; false when it cannot be read.
bool read_pieces(const std::string& host_path, const std::function<void(std::span<const std::uint8_t>)>& sum) {
    host::File f;
    if (f.open(host_path, host::File::Access::read) != 0) return false;
    std::vector<std::uint8_t> buffer(1 << 16);
    for (;;) {
        std::size_t n = 0;
        if (f.read(buffer, n) != 0) return false;
        sum(std::span<const std::uint8_t>(buffer.data(), n));
        // A piece shorter than the buffer ends the file. A file of exactly 65536 bytes fills the
        // first read and takes a second with n = 0, which hands `sum` an empty span.
        if (n < buffer.size()) return true;
    }
}

}  // namespace

std::optional<std::uint32_t> host_file_crc32(const std::string& host_path) {
    uLong crc = crc32(0L, Z_NULL, 0);
    // zlib returns its starting value when given a null pointer; the buffer's pointer is not null,
    // so an empty last piece leaves the sum as it was.
    if (!read_pieces(host_path, [&](std::span<const std::uint8_t> b) { crc = crc32(crc, b.data(), static_cast<uInt>(b.size())); }))
        return std::nullopt;
    return static_cast<std::uint32_t>(crc);
}

std::optional<std::uint16_t> host_file_crc16(const std::string& host_path) {
    std::uint16_t crc = 0;
    // Each result seeds the next piece, so the pieces give the same sum as one pass over the whole
    // file.
    if (!read_pieces(host_path, [&](std::span<const std::uint8_t> b) { crc = lzh::crc16(b, crc); })) return std::nullopt;
    return crc;
}

bool same_host_bytes(const std::string& a, const std::string& b) {
    host::File fa, fb;
    if (fa.open(a, host::File::Access::read) != 0 || fb.open(b, host::File::Access::read) != 0) return false;
    std::vector<std::uint8_t> ba(1 << 16), bb(1 << 16);
    for (;;) {
        std::size_t na = 0, nb = 0;
        // Unequal lengths show up as unequal counts: 70000 bytes against 65536 match in the first
        // round, then give 4464 against 0. A read error also returns false, so false does not
        // prove that the contents differ.
        if (fa.read(ba, na) != 0 || fb.read(bb, nb) != 0 || na != nb) return false;
        if (!std::equal(ba.begin(), ba.begin() + static_cast<std::ptrdiff_t>(na), bb.begin())) return false;
        if (na < ba.size()) return true;
    }
}

}  // namespace machine::archiver
