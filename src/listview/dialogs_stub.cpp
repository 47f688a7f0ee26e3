// Stand-ins until the dialog boxes are built: nothing is drawn, and
// show_error returns as if its key had been pressed.
#include "listview/dialogs.hpp"

namespace listview {

int ask_yes_no(const char*, const char*) { return answer_yes; }
void show_error(int) {}
void show_wait() {}

}  // namespace listview
