/*
 * Turns a file into stored display lines, as text or as a hex dump, and draws them by index. start
 * allocates the buffers and opens the file; load_more then formats bytes until a key is in hand or
 * loading ends, and leaves its position and half-built line in members so that the next call can
 * go on. store_line appends to the text block or through physical EMS page 0, while line_text
 * reads EMS lines through physical page 1, so looking at old lines does not disturb the page being
 * filled. finish ends the load and closes the file.
 */
#include "viewer/line_store.hpp"

#include <algorithm>
#include <cstdio>
#include <cstring>

#include "console/keyboard_input.hpp"
#include "console/screen.hpp"
#include "console/sjis_text.hpp"
#include "formats/byte_words.hpp"
#include "machine/dos/dos.hpp"
#include "machine/pc/machine.hpp"
#include "viewer/ems.hpp"

namespace viewer {

namespace {

using machine::FarPtr;
using machine::pc;

constexpr std::uint8_t no_page_byte = 0xFF;
constexpr std::uint16_t page_one_offset = 0x4000;
constexpr std::size_t full_line_bytes = line_columns + 1;
constexpr int progress_every = 100;
constexpr char hex_digits[] = "0123456789ABCDEF";

// Dump lines, by position.
constexpr int dump_bytes_per_line = 16;
constexpr int dump_text_start = 59;
constexpr int dump_length = 79;
constexpr int dump_separator = 33;

// How many of the first `limit` bytes are plain ASCII, 20h-7Fh, in a row:
// eight at a time while all eight are.
std::size_t plain_prefix(const std::uint8_t* bytes, std::size_t limit) {
    using formats::words::high_bits;
    using formats::words::ones;
    std::size_t n = 0;
    // A byte of 1Fh less 20h borrows and sets its high bit, while 41h gives 21h and stays clear. A
    // borrow can also mark the byte above it, which does not matter because the second loop finds
    // the exact end byte by byte.
    for (; n + 8 <= limit; n += 8) {
        std::uint64_t word;
        std::memcpy(&word, bytes + n, 8);
        // A high bit, or a byte below 20h (which borrows), marks the word.
        if (((word | ((word - ones * 0x20) & ~word)) & high_bits) != 0) break;
    }
    while (n < limit && static_cast<std::uint8_t>(bytes[n] - 0x20) < 0x60) ++n;
    return n;
}

// Keeps the offset within 0-15: linear 20123h becomes 2012:0003. The address must lie below 1 MiB
// to fit the 16-bit segment.
constexpr FarPtr normalised(std::uint32_t linear) {
    return {static_cast<std::uint16_t>(linear >> 4), static_cast<std::uint16_t>(linear & 0x0F)};
}

}  // namespace

LineStore& line_store() {
    static LineStore store;
    return store;
}

bool LineStore::start(const char* path, const Options& options) {
    release();
    options_ = options;
    machine::FarHeap& heap = pc().far_heap();

    read_buffer_ = heap.allocate(read_block + 1);
    if (!read_buffer_) return false;

    const auto free_far = static_cast<std::uint32_t>(heap.available());
    // With more than 16 pages for text the index is sized from free far memory: 200000 bytes free
    // give (200000 - 24704) / 7 = 25042 lines.
    if (options_.ems && options_.last_ems_page > 15)
        capacity_ = static_cast<int>(std::min<std::uint32_t>(max_line_capacity, (free_far - capacity_margin) / 7));
    else
        capacity_ = conventional_line_capacity;

    index_ = heap.allocate(static_cast<std::size_t>(capacity_) * slot_size);
    const std::size_t left = heap.available();
    // The index is taken first and the text block gets what remains beyond the reserve; if nothing
    // does, the start fails.
    if (index_ && left > kept_free_bytes) text_block_ = heap.allocate(std::min(left - kept_free_bytes, max_text_block));
    if (!index_ || !text_block_) {
        release();
        return false;
    }

    frame_ = options_.ems ? pc().memory().view({options_.ems_frame, 0}, page_one_offset * 4) : std::span<std::uint8_t>{};
    stored_ = 0;
    column_ = 0;
    lead_pending_ = cr_seen_ = false;
    fill_ = resume_ = 0;
    since_key_check_ = 0;
    first_page_shown_ = loading_done_ = false;
    carried_ = 0;
    ems_page_ = no_ems_page;
    block_size_ = text_block_->size();
    block_used_ = 0;
    page_one_ = no_ems_page;

    // A failed open leaves file_open_ false; the first refill then gets no bytes and finish stores
    // a single empty line.
    file_open_ = !machine::failed(pc().dos().open(path, machine::OpenMode::read, handle_));
    return true;
}

void LineStore::close_file() {
    if (file_open_) pc().dos().close(handle_);
    file_open_ = false;
}

void LineStore::release() {
    close_file();
    read_buffer_.reset();
    index_.reset();
    text_block_.reset();
    frame_ = {};
}

std::span<std::uint8_t> LineStore::frame_page(int physical) {
    return frame_.subspan(static_cast<std::size_t>(physical) * page_one_offset, page_one_offset);
}

LineStore::Slot LineStore::slot(int line) const {
    const std::uint8_t* s = index_->bytes().data() + static_cast<std::size_t>(line) * slot_size;
    return {{static_cast<std::uint16_t>(s[2] | s[3] << 8), static_cast<std::uint16_t>(s[0] | s[1] << 8)}, s[4]};
}

// Appends line_ to the current block and indexes it. length places the NUL; taken is the number of
// bytes copied, which must cover that NUL and is at most 81. False, with nothing stored, means the
// index is full or no further page may hold text.
bool LineStore::store_line(int length, std::size_t taken) {
    // Two lines may end at one byte (a full line, then its break).
    if (stored_ >= capacity_) return false;
    line_[static_cast<std::size_t>(length)] = 0;
    std::uint32_t at = block_used_;
    // A line that would fill the block exactly already moves on to the next page. From the text
    // block (-1) the first step is to page 0; if last_ems_page is -1 too, the store is full here.
    if (block_used_ + taken >= block_size_) {
        if (!options_.ems || ems_page_ == options_.last_ems_page) return false;
        ++ems_page_;
        block_size_ = ems_text_bytes;
        at = 0;
        ems_map(0, ems_page_);
        if (page_one_ == ems_page_) page_one_ = no_ems_page;
    }
    block_used_ = at + static_cast<std::uint32_t>(taken);

    std::uint32_t linear = 0;
    if (ems_page_ == no_ems_page) {
        std::memcpy(text_block_->bytes().data() + at, line_.data(), taken);
        linear = std::uint32_t{text_block_segment} * 16 + at;
    } else {
        std::memcpy(frame_page(0).data() + at, line_.data(), taken);
        if (page_one_ == ems_page_) page_one_ = no_ems_page;
        // Written through page 0 but indexed at its address in page 1, where line_text reads it:
        // frame E000h with at = 100h gives E4100h, stored as E410:0000.
        linear = std::uint32_t{options_.ems_frame} * 16 + page_one_offset + at;
    }
    const FarPtr address = normalised(linear);
    std::uint8_t* s = index_->bytes().data() + static_cast<std::size_t>(stored_) * slot_size;
    s[0] = static_cast<std::uint8_t>(address.off);
    s[1] = static_cast<std::uint8_t>(address.off >> 8);
    s[2] = static_cast<std::uint8_t>(address.seg);
    s[3] = static_cast<std::uint8_t>(address.seg >> 8);
    // One byte is enough: there are at most 32000 lines and 197 full lines of 81 bytes fit a page,
    // so fewer than 170 pages are filled.
    s[4] = ems_page_ == no_ems_page ? no_page_byte : static_cast<std::uint8_t>(ems_page_);

    ++stored_;
    show_progress();
    column_ = 0;
    return true;
}

void LineStore::show_progress() {
    if (stored_ % progress_every != 0) return;
    char digits[8];
    std::snprintf(digits, sizeof digits, "%5d", stored_ % 100000);
    console::put_text(73, 1, digits, console::ATTR_NORMAL, 5);
}

std::string_view LineStore::line_text(int line) {
    if (!index_ || line < 0 || line >= stored_) return {};
    const Slot s = slot(line);
    const std::uint32_t linear = s.address.linear();
    const std::uint8_t* text = nullptr;
    if (s.page == no_page_byte) {
        text = text_block_->bytes().data() + (linear - std::uint32_t{text_block_segment} * 16);
    } else {
        if (page_one_ != s.page) {
            ems_map(1, s.page);
            page_one_ = s.page;
        }
        text = frame_.data() + (linear - std::uint32_t{options_.ems_frame} * 16);
    }
    const void* end = std::memchr(text, 0, full_line_bytes);
    const std::size_t length = end ? static_cast<std::size_t>(static_cast<const std::uint8_t*>(end) - text) : line_columns;
    return {reinterpret_cast<const char*>(text), length};
}

void LineStore::draw_line(int line, int row) {
    const std::string_view text = line_text(line);
    int length = static_cast<int>(text.size());
    // A 1Ah byte is formatted as ^Z (1Ah + 40h is 'Z'), so a line holding just that pair is shown
    // as the end mark.
    if (text == "^Z") {
        console::put_text(1, row, "[EOF]", console::ATTR_REVERSE, 5);
        length = 5;
    } else if (length > 0) {
        console::put_text(1, row, text.data(), console::ATTR_NORMAL, length);
    }
    if (length < line_columns) console::clear_cells(length + 1, row, line_columns - length);
}

// Reads the next block and reports it before anything else, so the frame is on the screen before
// finish can draw a short file. False means the load has ended, for want of bytes or of index
// slots.
bool LineStore::refill(LoaderEvents& events) {
    std::size_t count = 0;
    auto buffer = read_buffer_->bytes();
    // A failed read ends the file where it failed.
    if (file_open_ && machine::failed(pc().dos().read(handle_, buffer.first(read_block), count))) count = 0;
    buffer[read_block] = 0;
    fill_ = count;
    resume_ = 0;
    events.block_read();
    if (count == 0) {
        finish(true);
        return false;
    }
    if (stored_ >= capacity_) {
        finish(false);
        return false;
    }
    return true;
}

// Counts one byte and looks at the keyboard at each 256th. Before the first page is drawn the
// count restarts but no key is taken, so that page is not interrupted. A deferred Page Down goes
// ahead of the keyboard and comes back as the right-arrow key, which the viewer treats as next
// page.
bool LineStore::key_due(KeyInHand& key, bool& page_down_deferred) {
    if (++since_key_check_ < key_check_bytes) return false;
    since_key_check_ = 0;
    if (!first_page_shown_) return false;
    // The bytes formatted since the last look are work: the look is not an
    // idle poll.
    pc().note_activity();
    if (page_down_deferred) {
        key = {0, console::scan::right, 0};
        page_down_deferred = false;
        return true;
    }
    console::get_key(key.character, key.scan);
    if (!key.held()) return false;
    key.shift = console::get_shift_state();
    return true;
}

void LineStore::after_store(LoaderEvents& events) {
    if (first_page_shown_ || stored_ < page_lines) return;
    for (int i = 0; i < page_lines; ++i) draw_line(i, first_text_row + i);
    first_page_shown_ = true;
    events.first_page_drawn();
}

void LineStore::load_more(KeyInHand& key, bool& page_down_deferred, LoaderEvents& events) {
    if (loading_done_ || !started()) return;
    if (options_.mode == state::ViewMode::dump)
        dump_bytes(key, page_down_deferred, events);
    else
        text_bytes(key, page_down_deferred, events);
}

LineStore::Step LineStore::text_bytes(KeyInHand& key, bool& page_down_deferred, LoaderEvents& events) {
    std::uint8_t* const line = line_.data();
    const std::uint8_t* const buffer = read_buffer_->bytes().data();
    const int tab = options_.tab_width;
    std::size_t p = resume_;
    for (;;) {
        if (p >= fill_) {
            if (!refill(events)) return Step::ended;
            p = 0;
        }
        if (stored_ >= capacity_) {
            finish(false);
            return Step::ended;
        }
        // Plain ASCII between key checks needs none of the steps below.
        if (!cr_seen_ && !lead_pending_) {
            // The run stops at the end of the block, at column 80 and one byte short of the next
            // key check, so key_due still gets to count the 256th byte below. A pending CR or lead
            // byte rules the run out, because the next byte then has a special meaning.
            const std::size_t room = std::min({fill_ - p, static_cast<std::size_t>(line_columns - std::min(column_, line_columns)),
                                               static_cast<std::size_t>(key_check_bytes - 1 - since_key_check_)});
            std::size_t n = plain_prefix(buffer + p, room);
            std::memcpy(line + column_, buffer + p, n);
            column_ += static_cast<int>(n);
            since_key_check_ += static_cast<int>(n);
            p += n;
            if (p >= fill_) continue;
        }

        const std::uint8_t b = buffer[p];
        // CR LF counts as one break: the LF is dropped here, even when it begins a new block. A
        // lone CR or a lone LF ends a line by itself.
        if (cr_seen_) {
            cr_seen_ = false;
            if (b == 0x0A) {
                ++p;
                continue;
            }
        }
        if (key_due(key, page_down_deferred)) {
            // The byte is not consumed, and lead_pending_ has not yet been changed for it, so the
            // next call can handle it from the start.
            resume_ = p;
            return Step::paused;
        }
        const bool trail = lead_pending_;
        lead_pending_ = !trail && console::is_lead_byte(b);

        bool room = true;
        if (column_ >= line_columns - 1 && lead_pending_) {
            // A double-byte character never straddles two lines.
            room = store_line(column_, static_cast<std::size_t>(column_) + 1);
            line[0] = b;
            column_ = 1;
        } else {
            // A full line is stored when the next byte arrives. A CR after 80 characters therefore
            // stores the full line and then an empty one.
            if (column_ >= line_columns) room = store_line(column_, full_line_bytes);
            if (!room) {
            } else if (trail) {
                line[column_++] = b;
            } else if (b == 0x0D || b == 0x0A) {
                cr_seen_ = b == 0x0D;
                if (options_.eol_mark) line[column_++] = options_.eol_byte;
                room = store_line(column_, static_cast<std::size_t>(column_) + 1);
            } else if (b == 0x09) {
                // With tabs of 8, column 5 gets 3 blanks. At column 74 the 6 blanks would reach
                // 80, so the line ends and the tab adds nothing to the next one.
                const int r = tab - column_ % tab;
                if (column_ + r >= line_columns) {
                    room = store_line(column_, full_line_bytes);
                } else {
                    std::memset(line + column_, ' ', static_cast<std::size_t>(r));
                    column_ += r;
                }
            } else if (b < 0x20) {
                // The caret and its letter stay together: from column 78 on they start a new line.
                if (column_ + 2 >= line_columns) room = store_line(column_, full_line_bytes);
                line[column_++] = '^';
                line[column_++] = static_cast<std::uint8_t>(b + 0x40);
            } else {
                line[column_++] = b;
            }
        }
        ++p;
        if (!room) {
            finish(false);
            return Step::ended;
        }
        after_store(events);
    }
}

void LineStore::start_dump_line() {
    std::memset(line_.data(), ' ', dump_text_start);
    characters_.fill(' ');
    characters_.front() = '|';
    characters_.back() = '|';
    const std::uint32_t offset = static_cast<std::uint32_t>(stored_) * dump_bytes_per_line;
    for (int i = 0; i < 8; ++i) line_[static_cast<std::size_t>(i)] = static_cast<std::uint8_t>(hex_digits[(offset >> (28 - 4 * i)) & 0x0F]);
}

void LineStore::close_dump_line() {
    std::memcpy(line_.data() + dump_text_start, characters_.data(), characters_.size());
    line_[line_columns] = 0;
    column_ = dump_length;
}

LineStore::Step LineStore::dump_bytes(KeyInHand& key, bool& page_down_deferred, LoaderEvents& events) {
    const std::uint8_t* const buffer = read_buffer_->bytes().data();
    std::size_t p = resume_;
    for (;;) {
        if (p >= fill_) {
            if (!refill(events)) return Step::ended;
            p = 0;
        }
        if (stored_ >= capacity_) {
            finish(false);
            return Step::ended;
        }
        const std::uint8_t b = buffer[p];
        if (key_due(key, page_down_deferred)) {
            resume_ = p;
            return Step::paused;
        }
        const bool trail = lead_pending_;
        lead_pending_ = !trail && console::is_lead_byte(b);

        // A full line is closed when the next byte arrives, so the last one of the file is left
        // for finish.
        if (column_ == dump_bytes_per_line) {
            close_dump_line();
            if (!store_line(column_, full_line_bytes)) {
                finish(false);
                return Step::ended;
            }
        }
        const int c = column_;
        if (c == 0) start_dump_line();
        line_[static_cast<std::size_t>(10 + 3 * c)] = static_cast<std::uint8_t>(hex_digits[b >> 4]);
        line_[static_cast<std::size_t>(11 + 3 * c)] = static_cast<std::uint8_t>(hex_digits[b & 0x0F]);
        if (c == 8) line_[dump_separator] = '-';
        // Slot 0 holds the bar and slot 1 a carried lead byte, so byte c goes to slot 2 + c.
        const std::size_t at = static_cast<std::size_t>(2 + c);
        if (b < 0x20 || b == 0x7F) {
            characters_[at] = '.';
            if (c == 0) carried_ = 0;
        } else {
            if (c == 0 && carried_ != 0) {
                characters_[1] = carried_;
                carried_ = 0;
            }
            if (c == dump_bytes_per_line - 1 && lead_pending_) {
                // The whole character goes to the start of the next line.
                characters_[at] = ' ';
                // The hex digits stay on this line; the character moves and joins its trail byte
                // in slots 1 and 2 of the next line.
                carried_ = b;
            } else {
                characters_[at] = b;
            }
        }
        ++column_;
        ++p;
        after_store(events);
    }
}

// At the end of the file the unfinished line is stored even when it is empty, so an empty file
// still has one line; when the store has filled up, that line is dropped. A file that ends before
// the first page was drawn gets its page here, without a call to first_page_drawn.
void LineStore::finish(bool file_ended) {
    cr_seen_ = false;
    if (file_ended && stored_ < capacity_) {
        if (options_.mode == state::ViewMode::dump && column_ > 0) {
            close_dump_line();
            store_line(column_, full_line_bytes);
        } else {
            store_line(column_, static_cast<std::size_t>(column_) + 1);
        }
    }
    if (!first_page_shown_) {
        const int last = std::min(page_lines - 1, last_line());
        for (int i = 0; i <= last; ++i) draw_line(i, first_text_row + i);
        for (int row = first_text_row + last + 1; row <= last_text_row; ++row) console::clear_cells(1, row, line_columns);
        first_page_shown_ = true;
    }
    loading_done_ = true;
    close_file();
}

}  // namespace viewer
