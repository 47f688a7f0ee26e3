#pragma once
// The commands the key chain hands over to: those that run an archiver, an
// editor or a pager, and the moves between nesting depths. One entry each.
namespace core {

// Where the main loop goes on after a command: the key wait, when the
// command was cancelled (its question answered No, its dialog left with
// Esc) and nothing changed; the loop top, which refreshes the status items,
// when it ran.
enum class AfterCommand { key_wait, loop_top };

// R, F3, X, and Enter on a program: run the member with a parameter line.
AfterCommand execute_member();
// Enter, V, F6: show the member in the viewer or the pager.
AfterCommand view_member();
// Shift+Enter, E, F7: edit the tagged members, or the one under the cursor.
AfterCommand edit_members();
// D, F8: delete the tagged members, or the one under the cursor, after a question.
AfterCommand delete_members();
// F9 on an LZH archive: turn it into a self-extracting file.
AfterCommand make_self_extracting();
// U, F10: extract into a directory the user chooses.
AfterCommand extract_members();
// Enter on a member named like an archive: list it as the next depth.
AfterCommand open_nested_archive();

// Back Space below depth 0: back to the enclosing archive, which is read again.
void return_to_parent_archive();
// A quit below depth 0: every depth is left in turn, changed archives moved
// back into their parents; the key chain then ends the program itself.
void leave_every_depth();

// Delete of the member under the cursor without the question, when a nested
// archive that has become empty is to go from its parent.
void delete_without_question();

}  // namespace core
