/*
 * Passes the command line to start_up and does nothing else.
 */
#include "core/program.hpp"

#include "core/startup.hpp"

namespace core {

int zarvoj_main(int argc, char** argv) { start_up(argc, argv); }

}  // namespace core
