#pragma once
// The command interpreter, Z:\COMMAND.COM. It takes "/c line": words split by
// blanks, the redirections >, >> and <, no pipes; the program is looked up in
// the current directory and along PATH (the directories Dos::search_file
// takes). A stand-in found in Z: runs in the machine; a host program (found on
// a DOS drive or along the host PATH) runs with the terminal handed over, its
// words that name DOS files given as host paths. Nothing ever goes through a
// host shell.
#include <memory>
#include <optional>
#include <span>
#include <string>
#include <string_view>
#include <vector>

#include "machine/dos/stand_in.hpp"

namespace machine {

class Machine;

// One command line taken apart. Words and file names are Shift-JIS as typed.
struct ParsedCommand {
    std::vector<std::string> words;
    std::optional<std::string> input;   // < file
    std::optional<std::string> output;  // > file or >> file
    bool append = false;                // the output was >>
    bool pipe = false;                  // a "|" stood on the line
    bool missing_target = false;        // a redirection without a file name
};

// Splits a line by blanks and takes out the redirections, which may stand
// apart (> FILE) or glued to their file (>FILE) and to the word before them.
// A "|" or ">" that is the second byte of a double-byte character is text.
ParsedCommand parse_command_line(std::string_view line);

// The line of a command tail: without its "/c" switch and the blank after it,
// up to a carriage return (the DOS tail's end), else the whole tail.
std::string_view command_line_of_tail(std::string_view tail);

class CommandInterpreter {
public:
    explicit CommandInterpreter(Machine& m);
    ~CommandInterpreter();
    CommandInterpreter(const CommandInterpreter&) = delete;
    CommandInterpreter& operator=(const CommandInterpreter&) = delete;

    // Runs a command tail ("/c line") as the interpreter's command line;
    // returns the DOS exit code. The line is logged first.
    int run(std::string_view command_tail);

    // DOS EXEC: the interpreter itself gets the tail as above; any other
    // program gets the tail's words as its arguments, without redirections.
    int execute(std::string_view program, std::string_view tail);

    // Runs a program by name or DOS path with these argument words (Shift-JIS).
    int spawn(std::string_view program, std::span<const std::string> args);

    // Stand-ins: the machine's own at start-up; more may be added (each gets
    // its file in Z:).
    void add_stand_in(std::unique_ptr<StandIn> program);
    const StandInRegistry& stand_ins() const { return registry_; }

private:
    struct Redirection;
    int run_parsed(const ParsedCommand& command);
    int run_words(std::span<const std::string> words, const Redirection& redirection);
    int run_stand_in(StandIn& program, std::span<const std::string> args, const Redirection& redirection);
    int run_host(const std::string& host_path, std::span<const std::string> args, const Redirection& redirection);
    void message(std::string_view sjis_line);
    void install_file(const StandIn& program);

    Machine& machine_;
    StandInRegistry registry_;
};

}  // namespace machine
