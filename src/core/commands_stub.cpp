// Stand-ins until the archiver, viewing and nesting commands are built: each
// does nothing and goes back to the key wait.
#include "core/commands.hpp"

namespace core {

AfterCommand view_member() { return AfterCommand::key_wait; }
AfterCommand edit_members() { return AfterCommand::key_wait; }
AfterCommand open_nested_archive() { return AfterCommand::key_wait; }

void return_to_parent_archive() {}
void leave_every_depth() {}

}  // namespace core
