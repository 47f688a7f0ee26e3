#pragma once
// What the archiver stand-ins share: their messages, whole DOS files, private
// scratch directories, running a host tool with its output captured, and
// putting an extracted file in place so that nothing is lost on the way.
#include <cstdint>
#include <ctime>
#include <functional>
#include <optional>
#include <span>
#include <string>
#include <string_view>
#include <utility>
#include <vector>

#include "machine/dos/stand_in.hpp"
#include "machine/tools/archive_access.hpp"
#include "machine/tools/member_match.hpp"
#include "machine/tools/switches.hpp"

namespace machine {

class Dos;
class Machine;

namespace archiver {

// Our own message texts are written in UTF-8 and shown in Shift-JIS.
std::string sjis(std::string_view utf8);

// Messages by verbosity: 0 every file, 1 the summary and errors, 2 nothing.
class Messages {
public:
    Messages(StandInIo& io, int level) : io_(io), level_(level) {}
    int level() const { return level_; }
    void set_level(int level) { level_ = level; }
    // One line per file: the text, a blank and the name (Shift-JIS).
    void file(std::string_view utf8_text, std::string_view sjis_name);
    void summary(std::string_view utf8_text);
    void error(std::string_view utf8_text, std::string_view sjis_name = {});
    // Always shown: the command line itself is wrong.
    void usage(std::string_view utf8_text, std::string_view sjis_detail = {});
    // A host tool's own output (UTF-8 lines), with the errors.
    void tool_output(std::string_view utf8_output);
    StandInIo& io() { return io_; }

private:
    void line(std::string_view utf8_text, std::string_view sjis_name);
    StandInIo& io_;
    int level_;
};

// The first line of an extraction, before the archive's name: what the
// work is about shows while the first member is still being written.
inline constexpr std::string_view extract_opening = "書庫を解凍します:";

// Tells of every wanted name that matched nothing and of every one that fits
// several members (`not_done`: what is then not done, "解凍しません");
// true when there was either.
bool report_choice(Messages& out, const MemberChoice& choice, std::string_view not_done);

// The switch words from args[start] on (each "-" and a group), added to
// `switches`; the index of the first word that is none, or nothing
// (reported) when a group cannot be read.
std::optional<std::size_t> take_switch_words(std::span<const std::string> args, std::size_t start, Switches& switches,
                                             Messages& out);

// The words after the switches: the archive, an extraction's target word
// when `takes_target`, then the names. Nothing (reported with `usage`) when
// the archive is missing.
struct Operands {
    std::string archive;
    std::string target;
    std::vector<std::string> words;
};
std::optional<Operands> take_operands(std::span<const std::string> args, std::size_t at, bool takes_target,
                                      std::string_view usage, Messages& out);

// A Y/N question answered on the keyboard (or the redirected input); N when
// the input has ended.
bool ask_yes_no(StandInIo& io, std::string_view utf8_question, std::string_view sjis_name);

std::optional<std::vector<std::uint8_t>> read_dos_file(Dos& dos, std::string_view path);

// The host file of the archive a stand-in is to change; refused, with a
// message, when it is read-only or its name names no host file.
std::optional<std::string> writable_archive(Dos& dos, const std::string& path, Messages& out);

// An archive opened and walked: the open file, its entries and the names
// each entry may be asked for by (see member_name_forms).
template <typename Entry>
struct OpenedArchive {
    ArchiveSource source;
    std::vector<Entry> entries;
    std::vector<std::vector<std::string>> forms;
};

// Opens and walks an archive (locked first when `to_change`, see
// open_archive_to_change); walk gives the entries or nothing when the file
// is not of its kind (reported as not_this_kind), forms_of the names of one
// entry. A missing archive that may be missing is empty.
template <typename Entry, typename Walk, typename FormsOf>
std::optional<OpenedArchive<Entry>> open_archive_as(Dos& dos, const std::string& path, Messages& out, bool may_be_missing,
                                                    bool to_change, Walk walk, std::string_view not_this_kind,
                                                    FormsOf forms_of) {
    auto source = to_change ? open_archive_to_change(dos, path, out, may_be_missing)
                            : open_archive_source(dos, path, out, may_be_missing);
    if (!source) return std::nullopt;
    OpenedArchive<Entry> a;
    a.source = std::move(*source);
    if (a.source.missing()) return a;
    std::optional<std::vector<Entry>> entries = walk(std::as_const(a.source));
    if (!entries) {
        out.error(not_this_kind, path);
        return std::nullopt;
    }
    a.entries = std::move(*entries);
    for (const Entry& e : a.entries) a.forms.push_back(forms_of(e));
    return a;
}

// A private directory on the host, removed with everything in it.
class Scratch {
public:
    static std::optional<Scratch> make();
    ~Scratch();
    Scratch(Scratch&& other) noexcept;
    Scratch& operator=(Scratch&&) = delete;
    Scratch(const Scratch&) = delete;
    Scratch& operator=(const Scratch&) = delete;
    const std::string& path() const { return path_; }
    std::string file(std::string_view name) const { return path_ + "/" + std::string(name); }

private:
    explicit Scratch(std::string path) : path_(std::move(path)) {}
    std::string path_;
};

struct ToolResult {
    bool started = false;
    int exit_code = 0;  // 255 for a tool the user ended
    std::string output;  // standard and error output together
};

// The lines written so far reach the screen now: a long piece of work
// follows (a host tool, a big copy), and what it is about is read meanwhile.
void show_lines_now(Machine& m);

// Runs a host tool (found along the host PATH) with an argument vector, in
// `working_directory`, its input empty and its output captured; the machine
// keeps the terminal.
ToolResult run_tool(Machine& m, std::vector<std::string> argv, const std::string& working_directory);

// True when the tool is on the host PATH.
bool tool_available(std::string_view name);

// Moves a finished file over `host_path`, copying it beside `host_path`
// first when the two lie on different file systems.
bool move_over(const std::string& from_host, const std::string& host_path);
bool copy_host_file(const std::string& from, const std::string& to, bool keep_time);

std::optional<std::vector<std::uint8_t>> read_host_file(const std::string& host_path);

// Local DOS date and time to and from host time.
std::time_t dos_time_to_host(std::uint16_t date, std::uint16_t time);
void host_time_to_dos(std::time_t t, std::uint16_t& date, std::uint16_t& time);

// The last write time of a host file; empty when there is none.
std::optional<std::time_t> host_file_time(const std::string& host_path);
bool host_is_directory(const std::string& host_path);

enum class Replace {
    always,      // an existing file is replaced
    when_older,  // only a file older than the member is replaced
    ask,         // the user is asked
};

enum class Delivered { written, skipped, failed };

// Puts one extracted member at `target` + the path `inside` (components
// already checked by member_path_inside): makes the directories through DOS,
// applies `replace`, has `produce` write the data into a fresh file beside
// the destination and moves that file into place only when `produce`
// succeeded, with `member_time` as its time. A failure leaves any file
// that was there before as it was.
// A member whose name has no Shift-JIS form gives its real name as
// `host_name` (UTF-8): the file gets it on the host, in the directory the
// DOS path leads to; `inside` then ends with the form the list shows.
Delivered deliver_member(Machine& m, Messages& messages, std::string_view target, std::span<const std::string> inside,
                         std::time_t member_time, Replace replace,
                         const std::function<bool(const std::string& host_file)>& produce,
                         std::string_view host_name = {});

// Makes the directories that `target` names and then the directories
// `stored` below it, each through DOS: the target's as a user's names (an
// 8.3 name in lower case, a longer one as given), the stored ones with the
// archive's own names and case. The DOS path of the first one that cannot
// be made; nothing when all are there.
std::optional<std::string> make_directories(Dos& dos, std::string_view target, std::span<const std::string> stored);

// A file to put into an archive: where it is and the name it gets there.
struct IncomingFile {
    std::string dos_path;
    std::string stored;  // Shift-JIS, "\" separators
    std::uint16_t date = 0, time = 0;
    std::uint8_t attributes = 0;
};

// The files a command line names to be put in: DOS names and wildcards,
// "@FILE" lists, directories walked with `recurse`. A stored name keeps the
// directory part as written (less a drive and leading separators) with
// `with_directories`, else it is just the name. `archive` itself is left
// out; a name that climbs out with ".." is refused. False when a name found
// nothing or was refused.
bool collect_files(Dos& dos, std::span<const std::string> words, bool with_directories, bool recurse,
                   std::string_view archive, std::vector<IncomingFile>& out, Messages& messages);

// The target directory word of an extraction: one ending in "\" or "/", or a
// bare drive ("C:").
bool is_target_word(std::string_view word);
// A target and a relative path joined into one DOS path.
std::string target_path(std::string_view target, std::string_view relative);

}  // namespace archiver
}  // namespace machine
