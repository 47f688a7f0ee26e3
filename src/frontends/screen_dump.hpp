#pragma once
// Dumps of the machine's screen: NNN.txt (the decoded text, 25 lines of UTF-8)
// and NNN.png (the page), numbered from 001.
#include <filesystem>
#include <string>

namespace machine {
class Machine;
}

namespace frontends {

// The screen as a person reads it: 25 lines, each ending in a line feed.
std::string screen_text(machine::Machine& m);

// "001" for 1; wider numbers keep all their digits.
std::string dump_name(unsigned number);

// Writes dir/NNN.txt and dir/NNN.png, making dir when it is missing. Throws
// std::runtime_error when either cannot be written.
void write_dump(machine::Machine& m, const std::filesystem::path& dir, unsigned number);

}  // namespace frontends
