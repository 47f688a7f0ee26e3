// Stand-in until the archiver commands are built.
#include "core/commands.hpp"

namespace core {

void delete_without_question() {}

}  // namespace core
