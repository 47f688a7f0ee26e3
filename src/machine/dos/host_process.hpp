#pragma once
// Host programs run from the machine, and the few host file facts the command
// interpreter needs. This is the only place that starts host processes: an
// argument vector, never a shell, so no word can change what a command does.
#include <optional>
#include <string>
#include <string_view>
#include <vector>

namespace machine {

class Machine;

struct HostCommand {
    // argv[0] is the program's host path (or a name found along the host PATH).
    std::vector<std::string> argv;
    // Host directory the program starts in; empty keeps the machine's own.
    std::string working_directory;
    // Host files for standard input and output; unset ones are inherited.
    std::optional<std::string> input;
    std::optional<std::string> output;
    bool append = false;
    // A tool run on behalf of a stand-in: the machine keeps the terminal, and
    // the tool's error output goes wherever its standard output goes.
    bool keep_terminal = false;
};

struct HostResult {
    bool started = false;
    int exit_code = 0;   // DOS-sized: 0-255
    bool ended_by_user = false;  // the front end ended it at the user's asking
    std::string error;   // why it did not start (host wording)
};

// Runs a host program with the terminal handed over to it, waits for it and
// takes the terminal back; the page must then be set up again. The front
// end watches the wait: it may end the program at the user's asking, or
// throw when a signal ends the run, and the program is ended and reaped
// before anything goes on.
HostResult run_host_program(Machine& m, const HostCommand& command);

// The host path of an executable file named `name` along the host's PATH.
// Names holding a "/" are not searched.
std::optional<std::string> find_on_host_path(std::string_view name);

// The host's editor command, split into words: $VISUAL, else $EDITOR, else vi.
std::vector<std::string> host_editor_command();

enum class HostFileKind {
    missing,
    directory,
    host_program,  // an ELF image or a "#!" script
    dos_program,   // an MZ image
    other,
};
HostFileKind classify_host_file(const std::string& host_path);

// Appends one line and a line feed; false when the file cannot be written.
bool append_host_line(const std::string& host_path, std::string_view line);
// Creates or replaces a file with the given bytes.
bool write_host_file(const std::string& host_path, std::string_view bytes);

// A redirected standard output or input of a stand-in: a host file open for
// the length of one command.
class HostFile {
public:
    HostFile() = default;
    ~HostFile();
    HostFile(HostFile&& other) noexcept;
    HostFile& operator=(HostFile&& other) noexcept;
    HostFile(const HostFile&) = delete;
    HostFile& operator=(const HostFile&) = delete;

    static HostFile open_for_output(const std::string& host_path, bool append);
    static HostFile open_for_input(const std::string& host_path);

    explicit operator bool() const { return fd_ >= 0; }
    bool write(std::string_view bytes);
    // The next byte, or -1 at the end.
    int read_byte();

private:
    explicit HostFile(int fd) : fd_(fd) {}
    int fd_ = -1;
};

// The null device, for redirections to NUL.
inline constexpr const char* host_null_device = "/dev/null";

}  // namespace machine
