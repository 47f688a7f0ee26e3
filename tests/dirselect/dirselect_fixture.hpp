#pragma once
// A machine for the directory-selection screens: drive C: on a scratch host
// directory (E: another one, the home directory), the main screen drawn, and
// a person who types a key script and sees the screen at every wait.
#include <gtest/gtest.h>

#include <cstring>
#include <filesystem>
#include <functional>
#include <memory>
#include <string>
#include <vector>

#include "console/keyboard_input.hpp"
#include "frontends/key_script.hpp"
#include "frontends/none_front_end.hpp"
#include "listview/list_screen.hpp"
#include "machine/display/screen_decoder.hpp"
#include "machine/display/sjis.hpp"
#include "machine/dos/dos.hpp"
#include "machine/pc/front_end.hpp"
#include "machine/pc/keyboard.hpp"
#include "machine/pc/machine.hpp"
#include "support/host_dir.hpp"
#include "state/program_state.hpp"

namespace dirselect_fixture {

inline std::string sjis(const std::string& utf8) { return *machine::utf8_to_cp932(utf8); }

// Keys from a script, one word per wait; the screen as it stood at each wait
// that took a word.
class Person : public machine::FrontEnd {
public:
    explicit Person(const std::string& script) : keys_(frontends::parse_key_script(script)) {}
    void wait_for_input(machine::Machine& m, bool must_get_key) override {
        if (keys_.words_left() > 0) screens.push_back(machine::decode_screen(m));
        keys_.wait_for_input(m, must_get_key);
    }
    std::size_t words_left() const { return keys_.words_left(); }
    // The screen at the wait before word k (0-based).
    const machine::ScreenText& before_word(std::size_t k) const { return screens.at(k); }
    bool ever_showed(const std::string& utf8) const {
        for (const auto& s : screens)
            if (s.to_text().find(utf8) != std::string::npos) return true;
        return false;
    }

    std::vector<machine::ScreenText> screens;

private:
    frontends::NoneFrontEnd keys_;
};

class DirselectTest : public ::testing::Test {
protected:
    DirselectTest() { reset_program_state(); }
    ~DirselectTest() override { reset_program_state(); }

    static void reset_program_state() {
        state::program.settings = state::Settings{};
        state::program.core = state::CoreState{};
        std::strcpy(state::program.core.home_dir, "E:\\");
        state::program.console.input_method_kind = console::InputMethodKind::none;
        state::program.console.input_method_state = '0';
        state::program.console.ime_row_saved = '0';
    }

    // A new machine over the same host directories (another run of the program).
    void start_machine(std::function<void(machine::MachineConfig&)> adjust = {}) {
        scope_.reset();
        machine_.reset();
        machine::MachineConfig cfg;
        cfg.dos.drives = {{'C', drive_c_.str()}, {'E', home_.str()}};
        cfg.dos.host_working_directory = drive_c_.str();
        if (adjust) adjust(cfg);
        machine_ = std::make_unique<machine::Machine>(cfg);
        scope_ = std::make_unique<machine::MachineScope>(*machine_);
        listview::draw_main_screen();
    }

    machine::Machine& m() { return *machine_; }

    void make_dirs(std::initializer_list<const char*> relative) {
        for (const char* r : relative) std::filesystem::create_directories(drive_c_.path() / r);
    }

    // Runs body with the person at the keyboard; true when it returned
    // before the script ran out.
    bool with_keys(Person& person, const std::function<void()>& body) {
        m().set_front_end(&person);
        bool returned = true;
        try {
            body();
        } catch (const machine::ScriptExhausted&) {
            returned = false;
        }
        m().set_front_end(nullptr);
        return returned;
    }

    // The cells of one row from column `from` for `count` columns, as text.
    static std::string cells(const machine::ScreenText& s, int row, int from, int count) {
        std::string out;
        for (int c = from; c < from + count; ++c)
            if (s.at(c, row).cells != 0) out += std::string(s.at(c, row).text);
        return out;
    }
    static std::string trimmed(std::string text) {
        while (!text.empty() && text.back() == ' ') text.pop_back();
        return text;
    }

    testing_support::HostDir drive_c_;
    testing_support::HostDir home_;
    std::unique_ptr<machine::Machine> machine_;
    std::unique_ptr<machine::MachineScope> scope_;
};

}  // namespace dirselect_fixture
