#include "core/program.hpp"

namespace core {
int zarvoj_main(int argc, char** argv) { return 0; }
}  // namespace core
