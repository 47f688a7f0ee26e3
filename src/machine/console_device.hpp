#pragma once
// Placeholder until this service is built.
#include "machine/config.hpp"

namespace machine {

class Machine;

class ConsoleDevice {
public:
    explicit ConsoleDevice(Machine& m) {}
};

}  // namespace machine
