#pragma once
// Archives inside archives: what the depths share beyond the commands of
// commands.hpp.
namespace core {

// A depth that cannot be read ends the program; the changed archives of the
// depths above it go back into their parents first, so that the changes
// made there outlive the temporary directory.
void move_back_depths_above();

}  // namespace core
