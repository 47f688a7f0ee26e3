#include "frontends/none_front_end.hpp"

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

NoneFrontEnd::NoneFrontEnd(KeyScript script, std::optional<std::filesystem::path> dump_dir)
    : script_(std::move(script)), dump_dir_(std::move(dump_dir)) {}

void NoneFrontEnd::wait_for_input(machine::Machine& m, bool must_get_key) {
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
