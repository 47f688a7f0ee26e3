#include "frontends/none_front_end.hpp"

#include <poll.h>

#include <chrono>

#include "frontends/run_interrupted.hpp"
#include "frontends/screen_dump.hpp"
#include "machine/pc/keyboard.hpp"
#include "machine/pc/machine.hpp"

namespace frontends {

namespace {
// The flags byte shows the modifiers from the moment the key goes down, so a
// program that asks for them before reading the key sees them too.
void press(machine::KeyboardBios& keyboard, const std::vector<machine::KeyStroke>& keys) {
    for (const machine::KeyStroke& key : keys) {
        keyboard.push(key);
        keyboard.set_shift_flags(key.shift);
    }
}
}  // namespace

// How long a wait on a host program lasts when the host cannot tell its end.
constexpr std::chrono::milliseconds host_look{20};

NoneFrontEnd::NoneFrontEnd(KeyScript script, std::optional<std::filesystem::path> dump_dir, const QuitSignals* signals)
    : script_(std::move(script)), dump_dir_(std::move(dump_dir)), signals_(signals) {}

void NoneFrontEnd::take_signal() const {
    if (!signals_) return;
    if (const int sig = signals_->caught()) throw RunInterrupted{sig};
}

void NoneFrontEnd::while_busy(machine::Machine&) { take_signal(); }

machine::HostProgramWatch NoneFrontEnd::wait_on_host(machine::Machine&, int ended) {
    if (!signals_) return machine::HostProgramWatch::not_watched;
    take_signal();
    struct pollfd fds[2] = {{ended, POLLIN, 0}, {signals_->wake_descriptor(), POLLIN, 0}};
    ::poll(fds, 2, ended < 0 ? static_cast<int>(host_look.count()) : -1);
    take_signal();
    return machine::HostProgramWatch::goes_on;
}

void NoneFrontEnd::wait_for_input(machine::Machine& m, bool must_get_key) {
    take_signal();
    machine::KeyboardBios& keyboard = m.keyboard();
    for (;;) {
        // A Shift held alone lasts until the next word; a key brings its own flags.
        keyboard.set_shift_flags(0);
        if (next_word_ >= script_.size()) throw machine::ScriptExhausted{};
        const ScriptWord& word = script_[next_word_];
        switch (word.kind) {
        case ScriptWord::Kind::key:
            press(keyboard, word.characters.front());
            ++next_word_;
            return;
        case ScriptWord::Kind::text:
            if (next_character_ < word.characters.size()) {
                press(keyboard, word.characters[next_character_]);
                if (++next_character_ == word.characters.size()) {
                    next_character_ = 0;
                    ++next_word_;
                }
                return;
            }
            // An empty text types nothing.
            ++next_word_;
            break;
        case ScriptWord::Kind::shift:
            ++next_word_;
            keyboard.set_shift_flags(machine::shift_bits::left_shift);
            return;
        case ScriptWord::Kind::snap:
            ++next_word_;
            snap(m);
            break;
        case ScriptWord::Kind::wait:
            ++next_word_;
            m.pass_ticks(word.ticks);
            return;
        }
    }
}

void NoneFrontEnd::snap(machine::Machine& m) {
    if (!dump_dir_) return;
    write_dump(m, *dump_dir_, ++dumps_);
}

void NoneFrontEnd::final_dump(machine::Machine& m) { snap(m); }

}  // namespace frontends
