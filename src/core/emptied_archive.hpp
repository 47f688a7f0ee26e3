#pragma once
// A nested archive that a Delete or an Edit has left without members.
namespace core {

// Deletes the emptied archive's copy and its depth directory, goes one
// depth up and reads the parent again, which then deletes the member that
// held the emptied archive without asking (and so on up while parents
// empty too).
void leave_emptied_archive();

}  // namespace core
