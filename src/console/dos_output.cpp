#include "console/dos_output.hpp"

#include "machine/dos/console_device.hpp"
#include "machine/pc/machine.hpp"

namespace console {

namespace {

template <typename Device>
void write_to(Device& device, std::string_view text) {
    // The console device may not offer string output yet; then nothing is shown.
    if constexpr (requires { device.write(text); }) device.write(text);
}

}  // namespace

void dos_print(std::string_view text) { write_to(machine::pc().console(), text); }

}  // namespace console
