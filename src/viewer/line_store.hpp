#pragma once
// The viewer's line store: the file turned into display lines of at most 80
// columns, formatted once as they are loaded and kept back to back in one
// far-heap block and then in expanded-memory pages, with a flat index of
// 5-byte slots giving each line's far address and page.
//
// Loading is incremental: once the first page is on the screen the loader
// stops every 256 bytes to look at the keyboard and hands a key it finds to
// the viewer, which calls load_more again to go on.
#include <array>
#include <cstddef>
#include <cstdint>
#include <optional>
#include <span>
#include <string_view>

#include "machine/pc/far_heap.hpp"
#include "machine/pc/regs.hpp"
#include "state/viewer_state.hpp"

namespace viewer {

inline constexpr int page_lines = 23;
inline constexpr int first_text_row = 2;
inline constexpr int last_text_row = 24;
inline constexpr int line_columns = 80;
inline constexpr std::size_t read_block = 16000;
inline constexpr int key_check_bytes = 256;
inline constexpr std::size_t slot_size = 5;
inline constexpr std::size_t ems_text_bytes = 16000;
inline constexpr int max_line_capacity = 32000;
inline constexpr int conventional_line_capacity = 9999;
// Far memory kept back from the text block (the viewer's windows), and the
// margin of the capacity rule.
inline constexpr std::size_t kept_free_bytes = 23704;
inline constexpr std::size_t capacity_margin = 24704;
// The text block has no machine address; its slots point into a notional
// block at this paragraph, which bounds it below 1 MiB.
inline constexpr std::uint16_t text_block_segment = 0x2000;
inline constexpr std::size_t max_text_block = (0x10000u - text_block_segment) * 16u;

// A key the loader took from the keyboard (or the deferred Page Down it
// stands in for), with the shift flags read right after it.
struct KeyInHand {
    std::uint8_t character = 0;
    std::uint8_t scan = 0;
    std::uint8_t shift = 0;
    bool held() const { return scan != 0 || character != 0; }
    void clear() { character = scan = shift = 0; }
};

// What the loader asks of the viewer while it works.
class LoaderEvents {
public:
    virtual ~LoaderEvents() = default;
    // After every block read (the viewer's frame).
    virtual void block_read() = 0;
    // The first 23 lines have just been drawn.
    virtual void first_page_drawn() = 0;
};

class LineStore {
public:
    // What a start needs from the viewer and its settings.
    struct Options {
        state::ViewMode mode = state::ViewMode::text;
        int tab_width = 8;
        bool eol_mark = false;       // a down arrow after every line ended by CR or LF
        std::uint8_t eol_byte = 0x1F;
        bool ems = false;            // EMS pages may hold text
        int last_ems_page = -1;      // the last logical page for text
        std::uint16_t ems_frame = 0;
    };

    // Allocates the buffers, the index and the text block and opens the file;
    // false when far memory is short (nothing is kept then). A file that will
    // not open loads as an empty one.
    bool start(const char* path, const Options& options);
    // Reads and formats until a key is in hand or loading ends.
    void load_more(KeyInHand& key, bool& page_down_deferred, LoaderEvents& events);
    // The line on the row, the rest of the row blanked.
    void draw_line(int line, int row);
    // The line's text; for an EMS line valid until the next mapping of
    // physical page 1.
    std::string_view line_text(int line);
    // Closes the file if it is open and frees everything.
    void release();

    // The index of the last complete line (0 for none).
    int last_line() const { return stored_ > 0 ? stored_ - 1 : 0; }
    // Lines stored so far.
    int stored_lines() const { return stored_; }
    bool loading_done() const { return loading_done_; }
    bool first_page_shown() const { return first_page_shown_; }
    int line_capacity() const { return capacity_; }
    bool started() const { return static_cast<bool>(index_); }
    // The EMS logical page being filled, -1 while the text block is.
    int ems_page() const { return ems_page_; }
    // A slot as stored: far address and page byte.
    struct Slot {
        machine::FarPtr address;
        std::uint8_t page;
    };
    Slot slot(int line) const;

private:
    enum class Step { go_on, paused, ended };

    bool refill(LoaderEvents& events);
    Step text_bytes(KeyInHand& key, bool& page_down_deferred, LoaderEvents& events);
    Step dump_bytes(KeyInHand& key, bool& page_down_deferred, LoaderEvents& events);
    // The key check of one byte; true when a key is in hand.
    bool key_due(KeyInHand& key, bool& page_down_deferred);
    // false when memory is full.
    bool store_line(int length, std::size_t taken);
    void start_dump_line();
    void close_dump_line();
    void after_store(LoaderEvents& events);
    void finish(bool file_ended);
    void close_file();
    void show_progress();
    std::span<std::uint8_t> frame_page(int physical);

    Options options_;
    std::optional<machine::FarBlock> read_buffer_;
    std::optional<machine::FarBlock> index_;
    std::optional<machine::FarBlock> text_block_;
    std::array<std::uint8_t, line_columns + 1> line_{};
    std::span<std::uint8_t> frame_;  // the EMS page frame, four pages

    int capacity_ = 0;
    int stored_ = 0;
    int column_ = 0;
    bool lead_pending_ = false;
    bool cr_seen_ = false;
    std::size_t fill_ = 0;      // bytes in read_buffer
    std::size_t resume_ = 0;    // where loading goes on
    int since_key_check_ = 0;
    bool first_page_shown_ = false;
    bool loading_done_ = false;
    bool file_open_ = false;
    std::uint16_t handle_ = 0;
    std::uint8_t carried_ = 0;  // dump mode
    std::array<std::uint8_t, 20> characters_{};

    // The block being filled: the text block or an EMS page.
    int ems_page_ = -1;
    std::size_t block_size_ = 0;
    std::uint32_t block_used_ = 0;
    // The logical page last mapped into physical page 1 by this store, or -1.
    int page_one_ = -1;
};

// The viewer's one store.
LineStore& line_store();

}  // namespace viewer
