#pragma once
// The commands that run an archiver, one entry each.
namespace core {

// Delete of the member under the cursor without the question, when a nested
// archive that has become empty is to go from its parent.
void delete_without_question();

}  // namespace core
