// Stand-in until the key chain is built: the first key quits.
#include "console/keyboard_input.hpp"
#include "core/main_loop.hpp"

namespace core {

void run_main_loop() { console::discard_key(); }

}  // namespace core
