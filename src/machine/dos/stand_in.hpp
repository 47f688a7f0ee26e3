#pragma once
// Stand-in programs: the DOS tools this machine provides itself. Each has a
// file in Z: so that lookups and directory listings see it; running that file
// runs the stand-in in the machine, on the machine's DOS drives.
#include <functional>
#include <memory>
#include <span>
#include <string>
#include <string_view>
#include <vector>

#include "machine/pc/config.hpp"

namespace machine {

class Machine;

// A stand-in's standard input and output: the console device and the
// keyboard, or the files its command line redirected them to.
class StandInIo {
public:
    virtual ~StandInIo() = default;
    // Messages and other output, Shift-JIS.
    virtual void write(std::string_view bytes) = 0;
    // One byte of input: the character code of a key typed (waiting for
    // one), or the next byte of a redirected file; -1 when that file has ended.
    virtual int read_byte() = 0;
    // False when output goes to a file or to NUL.
    virtual bool output_is_console() const = 0;
};

class StandIn {
public:
    virtual ~StandIn() = default;
    // The name as typed ("LHA") and its file in Z: ("LHA.EXE").
    virtual std::string_view name() const = 0;
    virtual std::string_view file_name() const = 0;
    // args: the words after the program's name, Shift-JIS, as the command
    // line gave them. Returns the DOS exit code.
    virtual int run(Machine& m, std::span<const std::string> args, StandInIo& io) = 0;
};

using StandInMain = std::function<int(Machine&, std::span<const std::string>, StandInIo&)>;

// A stand-in made of a function.
std::unique_ptr<StandIn> make_stand_in(std::string name, std::string file_name, StandInMain main);

class StandInRegistry {
public:
    // One of the same name is replaced.
    void add(std::unique_ptr<StandIn> program);
    // By name or file name, case-insensitive; null when none.
    StandIn* find(std::string_view name_or_file) const;
    std::span<const std::unique_ptr<StandIn>> programs() const { return programs_; }

private:
    std::vector<std::unique_ptr<StandIn>> programs_;
};

}  // namespace machine
