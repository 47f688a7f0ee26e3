// Stand-ins until the dialog boxes are built: nothing is drawn, and
// show_error returns as if its key had been pressed.
#include "listview/dialogs.hpp"

namespace listview {

void show_error(int) {}
void show_wait() {}

}  // namespace listview
