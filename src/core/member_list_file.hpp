#pragma once
// The member list file: the chosen members of an LZH or ZIP archive, one
// directory and name a line, for the archiver to read instead of a command
// line that could not hold them all.
#include <span>
#include <string>
#include <string_view>

#include "core/command_line_builder.hpp"

namespace core {

// temp_dir (ending with "\") followed by the list file's name.
std::string member_list_path(std::string_view temp_dir);

// Writes the file afresh as a DOS text file. False when it could not be
// written whole (a full disk): a tool must then not be given it, since a
// cut line could name another member.
bool write_member_list(std::string_view path, std::span<const MemberName> members);

}  // namespace core
