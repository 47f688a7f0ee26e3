#pragma once
// The terminal front end: mirrors the page onto the terminal whenever the
// program waits (only what changed), turns the terminal's keys into BIOS
// keystrokes, hands the terminal whole to a host program and takes it back,
// and leaves it as it found it. A signal that ends the run is thrown as
// RunInterrupted where the program waits; Ctrl+C ends a stand-in's tool.
#include <chrono>
#include <cstdint>
#include <deque>
#include <string>
#include <string_view>
#include <vector>

#include "frontends/terminal_charset.hpp"
#include "frontends/terminal_device.hpp"
#include "frontends/terminal_input.hpp"
#include "frontends/terminal_painter.hpp"
#include "machine/display/screen_decoder.hpp"
#include "machine/pc/front_end.hpp"

namespace frontends {

class TerminalFrontEnd : public machine::FrontEnd {
public:
    // A lone Esc byte is the Esc key when nothing follows within this time.
    static constexpr std::chrono::milliseconds escape_wait{40};
    // The least time between two looks at the terminal's keys while the
    // program is busy, and between two pictures of a tool's work.
    static constexpr std::chrono::milliseconds busy_key_look{4};
    static constexpr std::chrono::milliseconds work_picture{20};
    // Without the keyboard protocol Shift alone cannot be told; this key
    // (Ctrl+\) holds Shift for the program until the next key.
    static constexpr std::uint8_t sticky_shift_character = 0x1C;
    static constexpr std::string_view no_protocol_notice =
        "zarvoj: this terminal does not report Shift held alone; Ctrl+\\ holds Shift until the next key\r\n";

    // Takes the device into raw modes at once; draws nothing until the
    // program first waits.
    TerminalFrontEnd(TerminalDevice& device, TerminalCharset charset);
    ~TerminalFrontEnd() override;
    TerminalFrontEnd(const TerminalFrontEnd&) = delete;
    TerminalFrontEnd& operator=(const TerminalFrontEnd&) = delete;

    void wait_for_input(machine::Machine& m, bool must_get_key) override;
    void while_busy(machine::Machine& m) override;
    void show_work(machine::Machine& m, bool starting) override;
    void look_for_keys(machine::Machine& m) override;
    machine::HostProgramWatch wait_on_host(machine::Machine& m, int ended) override;
    void release_terminal() override;
    void reclaim_terminal() override;
    void host_text(std::string_view utf8) override;

    // Puts the terminal back as it was (screen, modes, cursor, attributes,
    // keyboard protocol), then writes last_page (UTF-8 lines) unless the
    // terminal shows a host program's output instead of the page. Once.
    void finish(std::string_view last_page = {});

    enum class Phase {
        untouched,    // nothing drawn yet
        page,         // the page is on the terminal's second screen
        host,         // a host program has the terminal
        host_output,  // keys are read again; the host's output stays until the next mode set
        finished,
    };
    Phase phase() const { return phase_; }
    bool keyboard_protocol() const { return protocol_; }
    bool sticky_shift() const { return sticky_shift_; }
    AmbiguousWidth ambiguous_width() const { return painter_.ambiguous_width(); }

private:
    void take_signals();
    void refresh(machine::Machine& m);
    // Reads and decodes what the terminal sent, up to the deadline.
    void poll_terminal(std::optional<std::chrono::steady_clock::time_point> deadline, int other = -1);
    void handle(const std::vector<TerminalEvent>& events);
    // Hands every key that has arrived to the keyboard, as far as it has room.
    bool deliver_keys(machine::Machine& m);
    std::uint8_t held_flags() const;
    void suspend();
    // Asks the terminal how wide it draws ambiguous
    // characters and whether it speaks the keyboard protocol, and waits a
    // little for the answers, so the first picture is drawn for them.
    void probe();

    void page_on();
    void page_off();
    void keys_on();
    void keys_off();
    void update_restore_bytes();
    void drain_answers();
    void write(std::string_view bytes);

    TerminalDevice& device_;
    TerminalCharset charset_;
    TerminalInput input_;
    TerminalPainter painter_;
    Phase phase_ = Phase::untouched;

    bool protocol_ = false;        // the terminal speaks the keyboard protocol
    bool protocol_pushed_ = false;  // our flags are on its stack now
    bool queried_ = false;
    bool answers_outstanding_ = false;
    std::chrono::steady_clock::time_point escape_deadline_{};

    bool size_known_ = false;
    TerminalDevice::Size size_;
    bool notice_shown_ = false;

    // Keys decoded but not yet handed over: those the keyboard had no room for.
    std::deque<machine::KeyStroke> keys_;
    bool modifiers_changed_ = false;
    bool sticky_shift_ = false;
    // Whether the host's output left the cursor at the start of a line.
    bool host_line_start_ = true;
    std::chrono::steady_clock::time_point next_key_look_{};
    std::chrono::steady_clock::time_point next_work_picture_{};

    std::vector<std::uint8_t> last_vram_;
    struct CursorState {
        bool visible = false;
        std::uint8_t row = 0, column = 0;
        friend bool operator==(CursorState, CursorState) = default;
    } last_cursor_;
    machine::ScreenText screen_;
};

// Where the terminal's cursor goes for a page: the text-field cursor drawn
// on it, else the BIOS cursor while it is shown, else nowhere.
std::optional<CellPlace> cursor_place(const machine::ScreenText& screen, bool bios_cursor_visible, int bios_row,
                                      int bios_column);

}  // namespace frontends
