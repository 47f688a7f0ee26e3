#pragma once
// The text viewer: one file over the whole screen as text or as a
// hexadecimal dump, paged, scrolled, with an underline marker, a jump to a
// line and a string search. The file is shown while it is still loading.
namespace viewer {

// Shows the file until Esc or Enter. A file that cannot be opened returns at
// once and draws nothing. The caller redraws its own screen afterwards.
void view_file(const char* path);

}  // namespace viewer
