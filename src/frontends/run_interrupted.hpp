#pragma once
// How a signal that ends the run reaches the launcher.

namespace frontends {

// A signal that ends the run (SIGTERM, SIGHUP, SIGQUIT, SIGINT): thrown
// where the program waits, so that the run ends the way a quit does.
struct RunInterrupted {
    int signal = 0;
};

}  // namespace frontends
