// The text field under any key stream: it closes with one of its results
// or waits for more keys, and its text stays terminated within the field,
// never touching the caller's bytes beyond it. Input: the width, the start
// position, the style, the initial text up to a NUL, then keystrokes of three
// bytes (character, scan code, shift flags).
#include <algorithm>
#include <cstring>
#include <vector>

#include "console/keyboard_input.hpp"
#include "console/screen.hpp"
#include "console/text_field.hpp"
#include "fuzz_support.hpp"
#include "machine/pc/keyboard.hpp"
#include "state/program_state.hpp"

namespace {

struct Setup {
    Setup() : scope(m) {
        state::program.settings = state::Settings{};
        state::program.console.input_method_kind = console::InputMethodKind::none;
        console::enter_graphics_mode();
    }
    machine::Machine m;
    machine::MachineScope scope;
};

constexpr int column = 10;
constexpr int row = 12;
constexpr std::size_t margin = 8;

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
    static Setup setup;
    if (size < 3) return 0;
    const int width = 1 + data[0] % 70;
    const int start = data[1] % 2 == 0 ? console::field_cursor_after_text : console::field_cursor_at_start;
    const char style = static_cast<char>('1' + data[2] % 4);
    std::string_view rest = fuzz::text(data + 3, size - 3);
    const std::string_view initial = rest.substr(0, std::min(rest.find('\0'), static_cast<std::size_t>(width)));
    rest.remove_prefix(std::min(rest.size(), initial.size() + 1));

    setup.m.keyboard().flush();
    for (std::size_t i = 0; i + 3 <= rest.size(); i += 3)
        setup.m.keyboard().push({static_cast<std::uint8_t>(rest[i]), static_cast<std::uint8_t>(rest[i + 1]),
                                 static_cast<std::uint8_t>(rest[i + 2])});

    const std::size_t field = static_cast<std::size_t>(width) + 1;
    std::vector<char> buffer(field + margin, '#');
    std::memcpy(buffer.data(), initial.data(), initial.size());
    buffer[initial.size()] = '\0';
    int result = -1;
    try {
        result = console::edit_line(column, row, width, start, std::span(buffer).first(field), style);
    } catch (const machine::ScriptExhausted&) {
    }
    FUZZ_CHECK(std::all_of(buffer.begin() + static_cast<std::ptrdiff_t>(field), buffer.end(), [](char c) { return c == '#'; }));
    if (result == -1) return 0;
    FUZZ_CHECK(result == console::field_enter || result == console::field_up || result == console::field_down ||
               result == console::field_end || result == console::field_esc);
    FUZZ_CHECK(fuzz::terminated(std::span<const char>(buffer).first(field)));
    if (result == console::field_esc) FUZZ_CHECK(buffer[0] == '\0');
    return 0;
}
