#pragma once
// The console device behind DOS string output and TTY: Shift-JIS text drawn
// with the font driver into video memory at the BIOS text cursor, a few escape
// sequences, and scrolling at the bottom row. While a host program has the
// terminal, the same text also goes to the host terminal as UTF-8.
#include <cstdint>
#include <string>
#include <string_view>

namespace machine {

class Machine;

class ConsoleDevice {
public:
    explicit ConsoleDevice(Machine& m);

    static constexpr int columns = 80;
    static constexpr int rows = 25;

    // Bytes written to the console (DOS functions 02h, 06h, 09h, 40h on
    // handle 1 or 2, and the stand-in programs). A double-byte character or
    // an escape sequence may be split across calls.
    void write(std::string_view bytes);

    // The text cursor, 1-based; it lives in the video BIOS.
    int row() const;
    int column() const;
    bool reverse() const { return reverse_; }

    // Set by whoever hands the terminal to a host program and takes it back.
    void set_host_terminal(bool host_owns_it) { host_terminal_ = host_owns_it; }
    // True while output must reach the host terminal as well: a host program
    // has the terminal, or had it and the page has not been set up since, so
    // the terminal still shows the host's text rather than the page.
    bool host_terminal() const;

private:
    enum class State { text, escape, sequence };

    void put_byte(std::uint8_t b);
    void put_char(std::uint16_t code, bool wide);
    void control(std::uint8_t b);
    void run_sequence(char final_byte);
    void line_feed();
    void scroll_up();
    void clear_rows(int first_row, int last_row);
    void clear_cells(int row, int first_col, int last_col);
    void draw_cell(int row, int col, const std::uint8_t* scan_lines, int stride);

    void load_cursor();
    void store_cursor();
    void flush_host();

    Machine& machine_;
    State state_ = State::text;
    std::string params_;
    std::uint8_t lead_ = 0;  // a lead byte waiting for its second byte
    bool reverse_ = false;

    // Working cursor, 0-based, valid during write().
    int row_ = 0, col_ = 0;
    // The last cell of a row was written; the next character starts a new line.
    // Kept only while the BIOS cursor still sits where this device left it.
    bool wrap_pending_ = false;
    int left_row_ = -1, left_col_ = -1;
    int saved_row_ = 0, saved_col_ = 0;

    bool host_terminal_ = false;
    bool host_now_ = false;   // host_terminal() sampled for the current write
    std::string host_out_;    // Shift-JIS bytes for the host, converted when flushed
};

}  // namespace machine
