#pragma once
// A machine with the list screen's state reset, catalogue entries made to
// order, and a front end that plays a key script and keeps the screen at
// each "snap" word.
#include <cstdint>
#include <cstdio>
#include <cstring>
#include <memory>
#include <string>
#include <string_view>
#include <vector>

#include "catalogue/entry.hpp"
#include "frontends/key_script.hpp"
#include "listview/list_screen.hpp"
#include "machine/display/screen_decoder.hpp"
#include "machine/pc/front_end.hpp"
#include "machine/pc/keyboard.hpp"
#include "machine/pc/machine.hpp"
#include "state/program_state.hpp"

namespace list_fixture {

using Vram = std::vector<std::uint8_t>;

inline Vram vram_of(machine::Machine& m) {
    auto v = m.video_memory();
    return Vram(v.begin(), v.end());
}

// Plays key words one at a time when the program waits; "snap" keeps the
// decoded screen and the raw page. Running out ends the run as a script does.
// A decoded screen reads its texts from the machine's glyph registry: use it
// while the machine lives.
class ScriptFrontEnd : public machine::FrontEnd {
public:
    explicit ScriptFrontEnd(std::string_view script) : words_(frontends::parse_key_script(script)) {}

    void wait_for_input(machine::Machine& m, bool) override {
        auto& keyboard = m.keyboard();
        for (;;) {
            keyboard.set_shift_flags(0);
            if (next_ >= words_.size()) throw machine::ScriptExhausted{};
            const auto& word = words_[next_++];
            switch (word.kind) {
            case frontends::ScriptWord::Kind::snap:
                screens.push_back(machine::decode_screen(m));
                pages.push_back(vram_of(m));
                continue;
            case frontends::ScriptWord::Kind::shift:
                keyboard.set_shift_flags(machine::shift_bits::left_shift);
                return;
            case frontends::ScriptWord::Kind::wait:
                m.pass_ticks(word.ticks);
                return;
            default:
                for (const auto& character : word.characters)
                    for (const machine::KeyStroke& key : character) {
                        keyboard.push(key);
                        keyboard.set_shift_flags(key.shift);
                    }
                return;
            }
        }
    }

    bool finished() const { return next_ >= words_.size(); }

    std::vector<machine::ScreenText> screens;
    std::vector<Vram> pages;

private:
    frontends::KeyScript words_;
    std::size_t next_ = 0;
};

// A fresh machine in scope with every program-wide record at its start value.
class ListMachine {
public:
    ListMachine() : machine_(std::make_unique<machine::Machine>()), scope_(*machine_) {
        state::program.core = state::CoreState{};
        state::program.settings = state::Settings{};
        state::program.catalogue = catalogue::Catalogue{};
        state::program.view.page_first = 0;
        state::program.view.cursor_col = 4;
        state::program.view.cursor_row = 4;
        state::program.view.bar_width = 0;
        state::program.view.page_last_col = 4;
        state::program.view.page_last_row = 4;
    }
    machine::Machine& m() { return *machine_; }
    machine::ScreenText screen() { return machine::decode_screen(*machine_); }
    std::string line(int row) { return screen().line(row); }
    Vram vram() { return vram_of(*machine_); }
    void use(machine::FrontEnd& front_end) { machine_->set_front_end(&front_end); }

private:
    std::unique_ptr<machine::Machine> machine_;
    machine::MachineScope scope_;
};

// Columns first..last (1-based) of a decoded row, as UTF-8.
inline std::string cells(const machine::ScreenText& s, int row, int first, int last) {
    std::string out;
    for (int c = first; c <= last; ++c) {
        const auto& cell = s.at(c, row);
        if (cell.cells == 0) continue;
        out += cell.text;
    }
    return out;
}

// Entry i of a made-up catalogue: "F<i>.TXT", sizes from i, fixed stamps.
inline void fill_entry(catalogue::ArchiveEntry& e, int i) {
    char name[16];
    std::snprintf(name, sizeof name, "F%03d.TXT", i);
    catalogue::set_entry_name(e, name);
    catalogue::format_size(static_cast<std::uint32_t>(1000 + i), std::span<char, 9>(e.size_text, 9));
    catalogue::format_size(static_cast<std::uint32_t>(500 + i), std::span<char, 9>(e.packed_text, 9));
    std::memcpy(e.date_text, "1995-04-01", 11);
    std::memcpy(e.time_text, "12:34:56", 9);
    std::memcpy(e.attr_text, "--w-", 4);
    std::memcpy(e.method_text, "-lh5-", 5);
    std::memcpy(e.crc_text, "ABCD0000", 8);
    e.tag = '0';
    e.header_pos = -1;
}

// A catalogue of count made-up entries for an archive of the given kind.
inline void fill_catalogue(int count, char kind = 'L') {
    for (int i = 0; i < count; ++i) fill_entry(state::program.catalogue.entries[static_cast<std::size_t>(i)], i);
    state::program.catalogue.last_list_row = catalogue::list_last_row(count);
    state::program.catalogue.archive_size = 123456;
    state::program.core.entry_count = static_cast<std::int16_t>(count);
    state::program.core.tools.tool_family = kind;
}

}  // namespace list_fixture
