#pragma once
// The window front end: the 640x400 page pixel for pixel in a window of the
// desktop, each pixel a square of a whole factor, white where it is set; the
// keys from the window's key state, Japanese text from the desktop's input
// method while the machine's input method is switched on; host programs
// that need a terminal in the terminal that started the run, or in a
// terminal emulator. Closing the window ends the run as SIGHUP does a
// terminal's, and so does a quit signal.
#include <chrono>
#include <deque>
#include <memory>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include "frontends/host_terminal_link.hpp"
#include "frontends/quit_signals.hpp"
#include "frontends/terminal_charset.hpp"
#include "frontends/window_keys.hpp"
#include "machine/pc/front_end.hpp"
#include "machine/pc/keyboard.hpp"

namespace frontends {

struct WindowSettings {
    unsigned scale = 0;  // 0: the largest whole factor that fits the screen
    std::optional<std::string> terminal_command;
    const QuitSignals* signals = nullptr;
};

class WindowFrontEnd : public machine::FrontEnd {
public:
    // The window, shown at once and black until the program first waits;
    // null with the reason in error when the desktop gives none.
    static std::unique_ptr<WindowFrontEnd> open(const WindowSettings& settings, std::string& error);
    struct Sdl;
    // The window that open made; Sdl is this file's own.
    WindowFrontEnd(std::unique_ptr<Sdl> sdl, const WindowSettings& settings, unsigned scale);
    ~WindowFrontEnd() override;
    WindowFrontEnd(const WindowFrontEnd&) = delete;
    WindowFrontEnd& operator=(const WindowFrontEnd&) = delete;

    // Follows the machine's input methods from now on, until detach; the
    // machine must not outlive it while attached.
    void attach(machine::Machine& m);
    void detach(machine::Machine& m);

    void wait_for_input(machine::Machine& m, bool must_get_key) override;
    void while_busy(machine::Machine& m) override;
    machine::HostProgramWatch wait_on_host(machine::Machine& m, int ended) override;
    void release_terminal() override;
    void reclaim_terminal() override;
    void host_text(std::string_view utf8) override;


private:

    struct SignalWaker;

    void take_signals();
    // Takes what the desktop sent, waiting up to the deadline for the first:
    // not at all without one, for good at time_point::max().
    void pump(std::optional<std::chrono::steady_clock::time_point> deadline);
    void refresh(machine::Machine& m);
    void paint(machine::Machine& m);
    bool deliver_key(machine::Machine& m);
    void set_text_input(bool on);
    void follow_input_methods(machine::Machine& m);
    void handle_key(int usage, unsigned mods, bool down);
    void handle_text(std::string_view utf8);

    std::unique_ptr<Sdl> sdl_;
    const QuitSignals* signals_;
    // Gone before the window is; null when the waits must look at the
    // signals themselves now and then.
    std::unique_ptr<SignalWaker> waker_;
    HostTerminalLink host_terminal_;
    TerminalCharset charset_;
    unsigned scale_ = 1;
    bool closed_ = false;
    bool repaint_ = true;
    bool text_input_ = false;
    bool modifiers_changed_ = false;
    bool host_has_terminal_ = false;
    HeldKeys held_;
    machine::Machine* attached_ = nullptr;
    // Keys taken but not yet handed over: one character per wait, as a
    // person types, so that committed text is not taken for type-ahead.
    std::deque<machine::KeyStroke> keys_;
    std::vector<std::uint8_t> last_vram_;
};

}  // namespace frontends
