#pragma once
// The loop that polls the keyboard and passes each key down the key chain.
namespace core {

// Returns when a quit key has been confirmed.
void run_main_loop();

}  // namespace core
