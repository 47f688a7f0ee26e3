// What the terminal front end writes and what it costs.
//
// TerminalBytes runs the real program on a list of 300 members and paints
// each screen it leaves with the terminal painter, as the front end does
// when the program waits; the counters give the bytes written for the first
// picture, a cursor move, a move to the next column, a page turn and a full
// redraw. PaintAfterCursorMove times one refresh (decode and paint) for a
// cursor move. TerminalIdleCpu runs the built launcher in tmux, waits ten
// seconds at the list and reads the processor time the process used.
#include <benchmark/benchmark.h>
#include <signal.h>
#include <stdio.h>
#include <stdlib.h>
#include <unistd.h>

#include <chrono>
#include <filesystem>
#include <fstream>
#include <sstream>
#include <string>
#include <thread>
#include <vector>

#include "frontends/terminal_charset.hpp"
#include "frontends/terminal_painter.hpp"
#include "machine/display/screen_decoder.hpp"
#include "machine/pc/front_end.hpp"
#include "machine/pc/keyboard.hpp"
#include "machine/pc/machine.hpp"
#include "machine/tools/lzh_writer.hpp"
#include "support/host_dir.hpp"
#include "support/program_run.hpp"

namespace {

// 300 members, a tenth of them with Japanese names: more than three pages.
void write_big_archive(const std::string& file) {
    std::vector<machine::lzh::Member> members(300);
    for (std::size_t i = 0; i < members.size(); ++i) {
        char name[32];
        // Thirty of the 300 names take this form, four Shift-JIS bytes and the number: i = 13 ends
        // in 013.TXT.
        if (i % 10 == 3) std::snprintf(name, sizeof name, "\x93\xfa\x96\x7b%03zu.TXT", i);  // 日本nnn.TXT
        else std::snprintf(name, sizeof name, "MEMBER%02zu.TXT", i % 100);
        members[i].name = name;
        // The two digits repeat every hundred members; the letter put in after MEMBER keeps the
        // names distinct. For i = 205, MEMBER05.TXT becomes MEMBERC05.TXT.
        if (i % 10 != 3) members[i].name.insert(6, 1, static_cast<char>('A' + i / 100));
        members[i].data.assign(100 + i * 7, static_cast<std::uint8_t>('a' + i % 26));
        members[i].time = 1'000'000'000u + static_cast<std::uint32_t>(i) * 3600u;
    }
    const auto bytes = machine::lzh::write_archive(members);
    std::ofstream(file, std::ios::binary).write(reinterpret_cast<const char*>(bytes.data()), static_cast<std::streamsize>(bytes.size()));
}

// The name and key are set by the benchmark; the two counts are added up by PaintingFrontEnd while
// the program runs. Steps with the same name are averaged together.
struct Step {
    const char* name;
    machine::KeyStroke key;
    std::size_t bytes = 0;
    // The text bytes of the cells that changed: what a painter must write at
    // the least.
    std::size_t changed = 0;
};

std::size_t changed_bytes(const machine::ScreenText& before, const machine::ScreenText& after) {
    std::size_t n = 0;
    for (int row = 1; row <= machine::ScreenText::height; ++row)
        for (int column = 1; column <= machine::ScreenText::width; ++column) {
            const machine::ScreenCell& cell = after.at(column, row);
            // A cell with a count of 0 adds nothing itself; a change in it is seen through the
            // two-cell character on its left, whose test below compares both cells.
            if (cell.cells == 0) continue;
            // The width check keeps column + 1 on the screen when a two-cell character is reported
            // in the last column.
            const bool pair = cell.cells == 2 && column < machine::ScreenText::width;
            if (!(cell == before.at(column, row)) || (pair && !(after.at(column + 1, row) == before.at(column + 1, row))))
                n += std::max<std::size_t>(cell.text.size(), 1);
        }
    return n;
}

// Paints what the program shows at every wait, and presses the next key.
class PaintingFrontEnd : public machine::FrontEnd {
public:
    // Holds the caller's vector by reference and writes the results into it, so the vector must
    // outlive the front end and must not be resized during the run.
    explicit PaintingFrontEnd(std::vector<Step>& steps) : steps_(steps), painter_(charset_) {
        painter_.set_ambiguous_width(frontends::AmbiguousWidth::narrow);
    }

    // What is painted at one wait is the effect of the key pushed at the wait before, hence
    // current_ - 1. The first wait counts as the first picture and pushes step 0; the second
    // charges its bytes to step 0 and pushes step 1. The wait after the last step charges that
    // step, measures the redraw and presses Q.
    void wait_for_input(machine::Machine& m, bool) override {
        // Must come before the decode, which overwrites screen_; changed_bytes needs both
        // pictures.
        previous_ = screen_;
        machine::decode_screen(m.video_memory(), m.glyphs(), screen_);
        std::string out;
        painter_.paint(screen_, std::nullopt, out);
        if (current_ == 0) {
            first_picture_ += out.size();
        } else {
            steps_[current_ - 1].bytes += out.size();
            steps_[current_ - 1].changed += changed_bytes(previous_, screen_);
        }
        m.keyboard().set_shift_flags(0);
        if (current_ < steps_.size()) {
            m.keyboard().push(steps_[current_].key);
            ++current_;
            return;
        }
        // A full redraw of what is there, as after a resize.
        painter_.invalidate();
        // Empties the string so that the redraw is counted without the refresh painted just
        // before.
        out.clear();
        painter_.paint(screen_, std::nullopt, out);
        redraw_ = out.size();
        m.keyboard().push({'q', 0x10, 0});
    }

    std::size_t first_picture() const { return first_picture_; }
    std::size_t redraw() const { return redraw_; }

private:
    std::vector<Step>& steps_;
    std::size_t current_ = 0;
    // Declared before painter_ because members are built in this order and the painter's
    // constructor is given the charset.
    frontends::TerminalCharset charset_;
    frontends::TerminalPainter painter_;
    machine::ScreenText screen_, previous_;
    std::size_t first_picture_ = 0;
    std::size_t redraw_ = 0;
};

// Cursor and page keys carry no character, so the first field is 0 and the scan code tells them
// apart; Tab has both.
constexpr machine::KeyStroke down{0, 0x50, 0}, up{0, 0x48, 0}, right{0, 0x4D, 0}, page_down{0, 0x51, 0},
    page_up{0, 0x49, 0}, tab{0x09, 0x0F, 0};

// Compares the text of the names, not the pointers. Gives 0 when no step has the name, which
// avoids dividing by zero.
double mean_of(const std::vector<Step>& steps, const char* name) {
    double sum = 0;
    int n = 0;
    for (const Step& s : steps)
        if (std::string_view(s.name) == name) {
            sum += static_cast<double>(s.bytes);
            ++n;
        }
    return n ? sum / n : 0;
}

// Bytes written over the bytes of the cells that changed, for one kind of step.
double overhead_of(const std::vector<Step>& steps, const char* name) {
    // Divides the sums instead of averaging a ratio per step, so a step that changed nothing
    // cannot divide by zero. 300 bytes written for 100 changed gives 3; 1 would mean nothing
    // beyond the changed text.
    double written = 0, changed = 0;
    for (const Step& s : steps)
        if (std::string_view(s.name) == name) {
            written += static_cast<double>(s.bytes);
            changed += static_cast<double>(s.changed);
        }
    return changed > 0 ? written / changed : 0;
}

void BM_TerminalBytes(benchmark::State& state) {
    testing_support::HostDir dir;
    write_big_archive(dir.str() + "/BIG.LZH");
    for (auto _ : state) {
        // Rebuilt in each pass, since the front end adds to the counts and old values would carry
        // over. The list must be complete before the program starts: its length decides when Q is
        // pressed.
        std::vector<Step> steps;
        for (int i = 0; i < 10; ++i) steps.push_back({"cursor_move", down});
        for (int i = 0; i < 4; ++i) steps.push_back({"cursor_move", up});
        for (int i = 0; i < 3; ++i) steps.push_back({"column_move", right});
        steps.push_back({"tag", tab});
        for (int i = 0; i < 2; ++i) steps.push_back({"page_turn", page_down});
        steps.push_back({"page_turn", page_up});

        machine::MachineConfig cfg;
        cfg.dos.drives = {{'C', dir.str()}};
        cfg.dos.host_working_directory = dir.str();
        machine::Machine m(cfg);
        machine::MachineScope scope(m);
        PaintingFrontEnd front_end(steps);
        m.set_front_end(&front_end);
        if (testing_support::run_zarvoj({"BIG.LZH"}).code != 0) state.SkipWithError("the program did not quit with Q");
        state.counters["first_picture_bytes"] = static_cast<double>(front_end.first_picture());
        state.counters["bytes_per_cursor_move"] = mean_of(steps, "cursor_move");
        state.counters["bytes_per_column_move"] = mean_of(steps, "column_move");
        state.counters["bytes_per_tag"] = mean_of(steps, "tag");
        state.counters["bytes_per_page_turn"] = mean_of(steps, "page_turn");
        state.counters["bytes_per_redraw"] = static_cast<double>(front_end.redraw());
        state.counters["cursor_move_over_changed"] = overhead_of(steps, "cursor_move");
        state.counters["column_move_over_changed"] = overhead_of(steps, "column_move");
        state.counters["page_turn_over_changed"] = overhead_of(steps, "page_turn");
        // Compares painting onto a new painter with repainting after invalidate; the check covers
        // a run that ended before the redraw.
        state.counters["first_picture_over_redraw"] =
            front_end.redraw() ? static_cast<double>(front_end.first_picture()) / static_cast<double>(front_end.redraw()) : 0;
    }
}
BENCHMARK(BM_TerminalBytes)->Iterations(1)->Unit(benchmark::kMillisecond);

// Two pages that differ by where the bar stands, drawn by the real program;
// each refresh decodes the page and paints the difference.
class TwoPages : public machine::FrontEnd {
public:
    void wait_for_input(machine::Machine& m, bool) override {
        auto vram = m.video_memory();
        // A copy, because the program goes on drawing in the same video memory. The first wait
        // stores page one and presses Down, the second stores page two and presses Q.
        pages.emplace_back(vram.begin(), vram.end());
        m.keyboard().push(pages.size() < 2 ? down : machine::KeyStroke{'q', 0x10, 0});
    }
    std::vector<std::vector<std::uint8_t>> pages;
};

// The real program runs once before the loop, and only decoding and painting are timed. The
// machine stays alive through the loop because its glyph registry, filled while the program drew,
// is needed to read the saved pages.
void BM_PaintAfterCursorMove(benchmark::State& state) {
    testing_support::HostDir dir;
    write_big_archive(dir.str() + "/BIG.LZH");
    machine::MachineConfig cfg;
    cfg.dos.drives = {{'C', dir.str()}};
    cfg.dos.host_working_directory = dir.str();
    machine::Machine m(cfg);
    machine::MachineScope scope(m);
    TwoPages pages;
    m.set_front_end(&pages);
    testing_support::run_zarvoj({"BIG.LZH"});
    if (pages.pages.size() < 2) {
        state.SkipWithError("no pages");
        return;
    }
    frontends::TerminalCharset charset;
    frontends::TerminalPainter painter(charset);
    painter.set_ambiguous_width(frontends::AmbiguousWidth::narrow);
    machine::ScreenText screen;
    std::string out;
    std::size_t turn = 0, bytes = 0;
    for (auto _ : state) {
        // Even turns show the first page and odd turns the second, so the bar moves in every
        // refresh after the first; showing one page twice would leave no difference to paint.
        machine::decode_screen(pages.pages[turn % 2], m.glyphs(), screen);
        out.clear();
        painter.paint(screen, std::nullopt, out);
        bytes += out.size();
        ++turn;
        benchmark::DoNotOptimize(out.data());
    }
    state.counters["bytes_per_refresh"] = benchmark::Counter(static_cast<double>(bytes) / static_cast<double>(turn));
}
BENCHMARK(BM_PaintAfterCursorMove);

// Returns what the command printed. A failed start gives an empty string, just like a command that
// prints nothing, and the exit status is dropped.
std::string run_command(const std::string& command) {
    std::string out;
    FILE* p = popen(command.c_str(), "r");
    if (!p) return out;
    char buf[512];
    std::size_t n;
    while ((n = fread(buf, 1, sizeof buf, p)) > 0) out.append(buf, n);
    pclose(p);
    return out;
}

// Makes one shell word of any text: a single quote inside closes the quoting, adds an escaped
// quote and opens it again, so it's becomes 'it'\''s'.
std::string quote(const std::string& s) {
    std::string out = "'";
    for (const char c : s) out += c == '\'' ? std::string("'\\''") : std::string(1, c);
    return out + "'";
}

// Processor time of a process so far, in seconds.
double process_cpu(int pid) {
    // The first field of schedstat is the time on the processor in nanoseconds, finer than the
    // clock ticks of stat, which serve only when schedstat cannot be read.
    std::ifstream sched("/proc/" + std::to_string(pid) + "/schedstat");
    double ns = -1;
    if (sched >> ns) return ns / 1e9;
    std::ifstream stat("/proc/" + std::to_string(pid) + "/stat");
    std::string line;
    std::getline(stat, line);
    // The second field is the command name in parentheses and may itself hold spaces or brackets,
    // so the split starts after the last closing one. That is field 3, which is why the count
    // below begins at 3; user and system time are fields 14 and 15.
    std::istringstream fields(line.substr(line.rfind(')') + 2));
    std::string f;
    double utime = 0, stime = 0;
    for (int i = 3; i <= 15 && (fields >> f); ++i) {
        if (i == 14) utime = std::stod(f);
        if (i == 15) stime = std::stod(f);
    }
    return (utime + stime) / static_cast<double>(sysconf(_SC_CLK_TCK));
}

void BM_TerminalIdleCpu(benchmark::State& state) {
    if (std::system("command -v tmux >/dev/null 2>&1") != 0) {
        state.SkipWithError("tmux is not installed");
        return;
    }
    // Looks for the launcher beside the benchmark's own executable, so the working directory does
    // not matter.
    const std::string launcher = (std::filesystem::read_symlink("/proc/self/exe").parent_path() / "zarvoj").string();
    testing_support::HostDir dir;
    write_big_archive(dir.str() + "/BIG.LZH");
    // A socket in the scratch folder gives this run its own tmux server, so kill-server cannot end
    // other sessions of the user.
    const std::string tmux = "tmux -u -S " + quote(dir.str() + "/tmux.socket");
    const std::string pid_file = dir.str() + "/pid";
    // The shell writes its own process number and then becomes the launcher through exec, so the
    // number in the file is the launcher's. The sleep keeps the pane open after the launcher ends.
    const std::string command = "cd " + quote(dir.path()) + " && sh -c 'echo $$ > pid; exec " + launcher + " BIG.LZH'; exec sleep 600";
    for (auto _ : state) {
        run_command("TERM=xterm-256color LANG=C.UTF-8 " + tmux + " -f /dev/null new-session -d -s idle -x 80 -y 25 -e LANG=C.UTF-8 " +
                    quote(command));
        // Polls every 50 ms until the pane has switched to the alternate screen, the sign that the
        // front end has taken over the terminal, and stops waiting after 20 seconds.
        const auto give_up = std::chrono::steady_clock::now() + std::chrono::seconds(20);
        while (run_command(tmux + " display-message -p -t idle '#{alternate_on}'") != "1\n" &&
               std::chrono::steady_clock::now() < give_up)
            std::this_thread::sleep_for(std::chrono::milliseconds(50));
        std::ifstream in(pid_file);
        // Stays 0 if the file is missing or holds no number, which the check below treats as a
        // failed start.
        int pid = 0;
        in >> pid;
        if (pid <= 0) {
            state.SkipWithError("the launcher did not start");
            run_command(tmux + " kill-server");
            return;
        }
        // Settle at the list first.
        std::this_thread::sleep_for(std::chrono::milliseconds(500));
        // Only the difference between two readings counts, which leaves out the cost of starting
        // up and drawing the list.
        const double cpu_before = process_cpu(pid);
        const auto wall_before = std::chrono::steady_clock::now();
        std::this_thread::sleep_for(std::chrono::seconds(10));
        const double cpu = process_cpu(pid) - cpu_before;
        // Measured, not taken as 10, because a sleep can last longer than asked: 0.05 s of
        // processor time over 10 s is a share of 0.005.
        const double wall = std::chrono::duration<double>(std::chrono::steady_clock::now() - wall_before).count();
        run_command(tmux + " send-keys -t idle q");
        std::this_thread::sleep_for(std::chrono::milliseconds(300));
        run_command(tmux + " kill-server");
        state.counters["cpu_seconds"] = cpu;
        state.counters["wall_seconds"] = wall;
        state.counters["cpu_share"] = cpu / wall;
    }
}
// Real time is used because the work happens in another process, which the benchmark's own
// processor time does not include.
BENCHMARK(BM_TerminalIdleCpu)->Iterations(1)->Unit(benchmark::kSecond)->UseRealTime();

}  // namespace
