#pragma once
// A machine with drive C: on a scratch host folder, files the test writes
// there, and a reader who has typed some keys ahead before the viewer opens
// (the loader finds them once the first page shows) and then plays a key
// script, one word whenever the viewer waits; "snap" keeps the screen.
#include <gtest/gtest.h>

#include <cstdio>
#include <ctime>
#include <functional>
#include <memory>
#include <optional>
#include <string>
#include <vector>

#include "frontends/key_script.hpp"
#include "machine/display/screen_decoder.hpp"
#include "machine/display/sjis.hpp"
#include "machine/dos/residents.hpp"
#include "machine/pc/front_end.hpp"
#include "machine/pc/keyboard.hpp"
#include "machine/pc/machine.hpp"
#include "state/program_state.hpp"
#include "support/host_dir.hpp"
#include "viewer/viewer.hpp"

namespace viewer_fixture {

inline std::string sjis(const std::string& utf8) { return *machine::utf8_to_cp932(utf8); }

// A key script, with Ctrl+Down and Ctrl+Up besides what the scripts know
// (the scripted keyboard gives no key for them).
inline frontends::KeyScript viewer_script(const std::string& script) {
    frontends::KeyScript out;
    std::string word;
    bool quoted = false;
    const auto flush = [&] {
        if (word.empty()) return;
        if (word == "Ctrl+Down" || word == "Ctrl+Up") {
            frontends::ScriptWord w;
            w.kind = frontends::ScriptWord::Kind::key;
            w.characters = {{machine::KeyStroke{0, static_cast<std::uint8_t>(word == "Ctrl+Down" ? 0x50 : 0x48), machine::shift_bits::ctrl}}};
            out.push_back(w);
        } else {
            for (auto& w : frontends::parse_key_script(word)) out.push_back(w);
        }
        word.clear();
    };
    for (char c : script) {
        if (c == '"') quoted = !quoted;
        if (c == ' ' && !quoted) {
            flush();
            continue;
        }
        word += c;
    }
    flush();
    return out;
}

class Reader : public machine::FrontEnd {
public:
    explicit Reader(const std::string& script) : words_(viewer_script(script)) {}

    void wait_for_input(machine::Machine& m, bool) override {
        auto& keyboard = m.keyboard();
        for (;;) {
            keyboard.set_shift_flags(0);
            if (next_ >= words_.size()) throw machine::ScriptExhausted{};
            const auto& word = words_[next_++];
            switch (word.kind) {
            case frontends::ScriptWord::Kind::snap:
                screens.push_back(machine::decode_screen(m));
                if (on_snap) on_snap();
                continue;
            case frontends::ScriptWord::Kind::wait:
                m.pass_ticks(word.ticks);
                return;
            case frontends::ScriptWord::Kind::shift:
                keyboard.set_shift_flags(machine::shift_bits::left_shift);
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

    std::vector<machine::ScreenText> screens;
    // Run at every snap, while the viewer waits with its store in hand.
    std::function<void()> on_snap;

private:
    frontends::KeyScript words_;
    std::size_t next_ = 0;
};

struct MachineSetup {
    unsigned ems_pages = 0;
    std::size_t far_heap = 400 * 1024;
    std::optional<std::tm> clock;
};

class ViewerTest : public ::testing::Test {
protected:
    ViewerTest() { reset_program_state(); }
    ~ViewerTest() override {
        scope_.reset();
        machine_.reset();
        reset_program_state();
    }

    static void reset_program_state() {
        state::program.settings = state::Settings{};
        state::program.console = state::ConsoleState{};
        state::program.viewer = state::ViewerState{};
    }

    // A new run of the program: its state starts afresh (the kept search
    // text too), settings excepted.
    void start_machine(const MachineSetup& setup = {}) {
        scope_.reset();
        machine_.reset();
        state::program.console = state::ConsoleState{};
        state::program.viewer = state::ViewerState{};
        machine::MachineConfig cfg;
        cfg.dos.drives = {{'C', drive_.str()}};
        cfg.dos.host_working_directory = drive_.str();
        cfg.residents.ems_free_pages = setup.ems_pages;
        cfg.memory.far_heap_bytes = setup.far_heap;
        if (setup.clock) cfg.clock.fixed_start = *setup.clock;
        machine_ = std::make_unique<machine::Machine>(cfg);
        scope_ = std::make_unique<machine::MachineScope>(*machine_);
    }

    machine::Machine& m() { return *machine_; }

    // Writes the file on drive C: and gives its DOS path.
    std::string file(const std::string& name, const std::string& bytes) {
        drive_.write(name, bytes);
        std::string upper = "C:\\";
        for (char c : name) upper += static_cast<char>(std::toupper(static_cast<unsigned char>(c)));
        return upper;
    }

    // Views the file with the keys typed ahead; true when the viewer
    // returned before the script ran out.
    bool view(const std::string& path, const std::string& typed_ahead, const std::string& script,
              std::function<void()> on_snap = {}) {
        for (const auto& word : viewer_script(typed_ahead))
            for (const auto& character : word.characters)
                for (const machine::KeyStroke& key : character) m().keyboard().push(key);
        reader_ = std::make_unique<Reader>(script);
        reader_->on_snap = std::move(on_snap);
        m().set_front_end(reader_.get());
        bool returned = true;
        try {
            viewer::view_file(path.c_str());
        } catch (const machine::ScriptExhausted&) {
            returned = false;
        }
        m().set_front_end(nullptr);
        return returned;
    }

    machine::ScreenText screen() { return machine::decode_screen(*machine_); }
    const std::vector<machine::ScreenText>& snaps() const { return reader_->screens; }

    static std::string trimmed(std::string text) {
        while (!text.empty() && text.back() == ' ') text.pop_back();
        return text;
    }
    static std::string row(const machine::ScreenText& s, int r) { return trimmed(s.line(r)); }
    // Columns first..last (1-based) of a row, as UTF-8.
    static std::string cells(const machine::ScreenText& s, int r, int first, int last) {
        std::string out;
        for (int c = first; c <= last; ++c)
            if (s.at(c, r).cells != 0) out += std::string(s.at(c, r).text);
        return out;
    }
    // The current line and the number of lines on row 1.
    static std::string counter(const machine::ScreenText& s) { return cells(s, 1, 66, 78); }
    static bool row_reversed(const machine::ScreenText& s, int r) {
        for (int c = 1; c <= 80; ++c)
            if (!s.at(c, r).reverse) return false;
        return true;
    }
    static bool row_underlined(const machine::ScreenText& s, int r) {
        for (int c = 1; c <= 80; ++c)
            if (!s.at(c, r).underline) return false;
        return true;
    }
    // The rows (2-24) that carry the underline.
    static std::vector<int> underlined_rows(const machine::ScreenText& s) {
        std::vector<int> rows;
        for (int r = 2; r <= 24; ++r)
            if (row_underlined(s, r)) rows.push_back(r);
        return rows;
    }

    // Lines "L00001" ... each ended by CR LF.
    static std::string numbered_lines(int count, const char* format = "L%05d") {
        std::string out;
        char text[32];
        for (int i = 1; i <= count; ++i) {
            std::snprintf(text, sizeof text, format, i);
            out += text;
            out += "\r\n";
        }
        return out;
    }
    static std::string line_label(int n) {
        char text[16];
        std::snprintf(text, sizeof text, "L%05d", n);
        return text;
    }

    testing_support::HostDir drive_;
    std::unique_ptr<machine::Machine> machine_;
    std::unique_ptr<machine::MachineScope> scope_;
    std::unique_ptr<Reader> reader_;
};

}  // namespace viewer_fixture
