#pragma once
// What the machine asks of whoever shows it and feeds it keys.
#include <string_view>

namespace machine {

class Machine;

class FrontEnd {
public:
    virtual ~FrontEnd() = default;

    // The program waits for a key. Put keys into the keyboard, or let timer
    // ticks pass. With must_get_key, return only once a key is queued (a
    // blocking read); otherwise returning with none queued is fine (an idle
    // poll). A script that has run out throws ScriptExhausted.
    virtual void wait_for_input(Machine& m, bool must_get_key) = 0;

    // The program is busy (a tool's output, a long scan): called every few
    // timer ticks outside the waits, so the screen can follow its work.
    virtual void while_busy(Machine& m) {}

    // A host program takes the terminal whole, then gives it back.
    virtual void release_terminal() {}
    virtual void reclaim_terminal() {}

    // Console output while a host program owns the terminal, as UTF-8.
    virtual void host_text(std::string_view utf8) {}
};

}  // namespace machine
