#pragma once
// The scripted front end: keys come from a key script, the screen goes to
// dump files. Words are taken only when the program waits for a key, so a
// snap shows the screen as the program left it before it waited. With the
// quit signals watched, one that came is thrown as RunInterrupted where the
// program waits, works or waits on a host program.
#include <cstddef>
#include <filesystem>
#include <optional>

#include "frontends/key_script.hpp"
#include "frontends/quit_signals.hpp"
#include "machine/pc/front_end.hpp"

namespace frontends {

class NoneFrontEnd : public machine::FrontEnd {
public:
    // Without a dump folder, snap words are passed over; without signals,
    // none is watched (and host programs are waited for by the machine).
    explicit NoneFrontEnd(KeyScript script, std::optional<std::filesystem::path> dump_dir = std::nullopt,
                          const QuitSignals* signals = nullptr);

    // Takes words until one has queued a key or let ticks pass. A text word
    // queues one character per call (both bytes of a double-byte character
    // together), as a person types. Throws machine::ScriptExhausted when the
    // words have run out.
    void wait_for_input(machine::Machine& m, bool must_get_key) override;
    void while_busy(machine::Machine& m) override;
    machine::HostProgramWatch wait_on_host(machine::Machine& m, int ended) override;

    // The dump at the end of the run; nothing without a dump folder.
    void final_dump(machine::Machine& m);

    unsigned dumps_written() const { return dumps_; }
    // Words not yet taken (a text word partly typed counts as one).
    std::size_t words_left() const { return script_.size() - next_word_; }

private:
    void snap(machine::Machine& m);
    void take_signal() const;

    KeyScript script_;
    std::optional<std::filesystem::path> dump_dir_;
    const QuitSignals* signals_;
    std::size_t next_word_ = 0;
    std::size_t next_character_ = 0;  // within a text word being typed
    unsigned dumps_ = 0;
};

}  // namespace frontends
