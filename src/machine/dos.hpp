#pragma once
// Placeholder until this service is built.
#include "machine/config.hpp"

namespace machine {

class Machine;

class Dos {
public:
    explicit Dos(Machine& m, const DosConfig& config) {}
};

}  // namespace machine
