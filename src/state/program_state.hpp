#pragma once
// The program's state of one run, as one record below every part of the
// program. It uses nothing but the standard library.
#include "state/catalogue.hpp"
#include "state/console_state.hpp"
#include "state/core_state.hpp"
#include "state/path_history.hpp"
#include "state/settings.hpp"
#include "state/view_state.hpp"
#include "state/viewer_state.hpp"

namespace state {

struct ProgramState {
    CoreState core;         // start-up, nesting depths, tools (core/)
    Settings settings;      // the parent's eight settings
    Catalogue catalogue;    // the open archive's members (catalogue/)
    ViewState view;         // page and cursor of the list (listview/)
    PathHistory history;    // the extraction targets (dirselect/)
    ConsoleState console;   // hook mode, clock, input method (console/)
    ViewerState viewer;     // the text viewer's view, kept search and EMS (viewer/)
};

// One instance for the whole run; start-up sets it back to these values, as
// loading a program initialises its data.
extern ProgramState program;

}  // namespace state
