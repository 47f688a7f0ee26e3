#pragma once
// Placeholder until this service is built.
#include "machine/config.hpp"

namespace machine {

class Machine;

class FontDriver {
public:
    explicit FontDriver(Machine& m, const FontConfig& config) {}
};

}  // namespace machine
