#pragma once
// What the machine asks of whoever shows it and feeds it keys.
#include <string_view>

namespace machine {

class Machine;

// What a front end makes of a host program the machine is waiting for.
enum class HostProgramWatch {
    not_watched,  // the front end leaves the wait to the machine
    goes_on,      // look again: the program may have ended
    end_it,       // the user asked to end the program
};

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

    // The program's work changed the page: a tool wrote to the console or
    // to a file. With starting, a tool is about to run (a stand-in or a host
    // program), and the page as it stands must reach the screen first;
    // otherwise the front end may let the page wait a few milliseconds.
    virtual void show_work(Machine& m, bool starting) {}

    // A busy program checks for a key: hand over what has already arrived,
    // without waiting. A scripted front end does nothing here, so that its
    // keys come only when the program idles.
    virtual void look_for_keys(Machine& m) {}

    // A host program takes the terminal whole, then gives it back.
    virtual void release_terminal() {}
    virtual void reclaim_terminal() {}

    // A host program runs and the machine waits for it. Blocks until the
    // descriptor `ended` is readable (it is once the program has ended), or
    // for a short while when it is -1, or until the user asks to end the
    // program. A signal that ends the run is thrown from here; the program
    // is ended on the way out.
    virtual HostProgramWatch wait_on_host(Machine& m, int ended) { return HostProgramWatch::not_watched; }

    // Console output while a host program owns the terminal, as UTF-8.
    virtual void host_text(std::string_view utf8) {}
};

}  // namespace machine
