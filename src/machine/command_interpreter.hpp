#pragma once
// Placeholder until this service is built.
#include "machine/config.hpp"

namespace machine {

class Machine;

class CommandInterpreter {
public:
    explicit CommandInterpreter(Machine& m) {}
};

}  // namespace machine
