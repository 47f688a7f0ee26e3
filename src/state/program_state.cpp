#include "state/program_state.hpp"

namespace state {

ProgramState program;

}  // namespace state
