#pragma once
// The loop that polls the keyboard and passes each key down the key chain.
#include <cstdint>

#include "core/commands.hpp"

namespace core {

// The commands the chain hands keys over to: the entries of commands.hpp,
// unless a test has put recorders in their place.
struct ChainCommands {
    AfterCommand (*execute)() = execute_member;
    AfterCommand (*view)() = view_member;
    AfterCommand (*edit)() = edit_members;
    AfterCommand (*remove)() = delete_members;
    AfterCommand (*self_extract)() = make_self_extracting;
    AfterCommand (*extract)() = extract_members;
    AfterCommand (*open_nested)() = open_nested_archive;
    void (*return_to_parent)() = return_to_parent_archive;
    void (*leave_nested)() = leave_every_depth;
};
extern ChainCommands chain_commands;

// Entered once the list is drawn. Never returns: every way out (the quit
// keys, Back Space at the top depth, the exits of the commands) ends in
// shut_down.
[[noreturn]] void run_main_loop();

// Keeps the view of the list (cursor index, page, cursor cell) in the
// current depth's slot, for place_cursor to bring back after a re-read.
void save_view();

// Reads the current depth's archive again with the reader of its tool
// family; the reader's result.
std::int16_t read_catalogue_again();

}  // namespace core
