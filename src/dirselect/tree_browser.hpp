#pragma once
// src/dirselect: choosing a directory: the tree browser, its cache, the path history and the drive
// dialog. It uses console/, listview/'s dialogs, state/, and DOS for the tree.
//
// Choosing a directory of the current drive from a drawn tree: the drive's
// structure comes from its cache file when that is still valid, else from a
// scan; the user can move, jump by initial letter, rescan, write the cache,
// change drives and make a subdirectory, and sees the files of the directory
// under the cursor in a second window.
namespace dirselect {

// The full path of the chosen directory (at most 64 bytes, upper case), or
// an empty string for Esc; valid until the next call. The title goes on the
// tree window's title bar, the prompt on its row 23. The current drive may
// have been changed by the user; the caller selects its own again if it must.
const char* choose_directory(const char* title, const char* prompt);

}  // namespace dirselect
