#pragma once
// Placeholder until this service is built.
#include "machine/config.hpp"

namespace machine {

class Machine;

class Residents {
public:
    explicit Residents(Machine& m, const ResidentConfig& config) {}
};

}  // namespace machine
