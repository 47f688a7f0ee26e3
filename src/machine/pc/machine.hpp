#pragma once
// src/machine/pc: the PC itself: memory, vectors, the BIOS services (video, keyboard, clock, EMS) and
// the front-end interface. It uses nothing above it.
//
// The emulated PC the program runs on. A test builds one, feeds it keys and
// reads its screen back; the launcher builds one with a front end.
#include <chrono>
#include <cstdint>
#include <functional>
#include <memory>
#include <optional>
#include <vector>

#include "machine/pc/config.hpp"
#include "machine/pc/far_heap.hpp"
#include "machine/pc/memory.hpp"
#include "machine/pc/regs.hpp"
#include "machine/pc/vectors.hpp"

namespace machine {

class Video;
class FontDriver;
class GlyphRegistry;
class KeyboardBios;
class Clock;
class Residents;
class Dos;
class ConsoleDevice;
class CommandInterpreter;
class FrontEnd;
enum class HostProgramWatch;

// Thrown by the DOS terminate call; the launcher (or a test) catches it.
struct ProgramExit {
    int code;
};

// Thrown when a scripted run has no more input for a program that waits.
struct ScriptExhausted {};

class Machine {
public:
    explicit Machine(MachineConfig config = {});
    ~Machine();
    Machine(const Machine&) = delete;
    Machine& operator=(const Machine&) = delete;

    const MachineConfig& config() const { return config_; }

    Memory& memory() { return memory_; }
    InterruptVectors& vectors() { return vectors_; }
    FarHeap& far_heap() { return far_heap_; }
    Video& video() { return *video_; }
    FontDriver& font() { return *font_; }
    GlyphRegistry& glyphs() { return *glyphs_; }
    KeyboardBios& keyboard() { return *keyboard_; }
    Clock& clock() { return *clock_; }
    Residents& residents() { return *residents_; }
    Dos& dos() { return *dos_; }
    ConsoleDevice& console() { return *console_; }
    CommandInterpreter& interpreter() { return *interpreter_; }

    // The 32 KiB graphics page at B800:0000.
    std::span<std::uint8_t> video_memory();

    // A software interrupt through the vector table. Timer ticks that fell due
    // are delivered first when interrupts are enabled.
    void int86(std::uint8_t number, Regs& regs);
    // Runs the code at a far address (the pass-on path of a hook).
    void call_far(FarPtr target, Regs& regs);

    void disable_interrupts();
    void enable_interrupts();
    bool interrupts_enabled() const { return interrupts_enabled_; }

    // Delivers INT 1Ch for every tick that fell due (or is deferred while
    // interrupts are disabled). Components call it on entry from the program.
    void deliver_due_ticks();
    // Lets n ticks pass now (a script's wait:N), delivering each.
    void pass_ticks(unsigned n);
    // When an idle wait must end at the latest, so that the next tick a
    // timer handler acts on is delivered on time; none when no tick would
    // change anything before input comes. Ticks slept through are counted
    // when the wait ends.
    std::optional<std::chrono::steady_clock::time_point> next_timer_event() const;

    // The idling rule: any call from the program other than a keyboard poll
    // counts as work. A poll that follows a poll with nothing in between is idle.
    void note_activity();
    bool take_idle_poll();

    void set_front_end(FrontEnd* front_end) { front_end_ = front_end; }
    // Asks the front end for input (see FrontEnd::wait_for_input); the way
    // the keyboard BIOS waits.
    void wait_on_front_end(bool must_get_key);
    // Asks the front end to wait on a running host program (see
    // FrontEnd::wait_on_host); not_watched without a front end.
    HostProgramWatch wait_on_host(int ended);
    // A busy program's key check (see FrontEnd::look_for_keys).
    void look_for_keys();
    // The page follows a tool's work (see FrontEnd::show_work).
    void show_work(bool starting);
    FrontEnd* front_end() const { return front_end_; }

    // DOS terminate: runs the registered exit handlers last-first, then throws ProgramExit.
    [[noreturn]] void exit(int code);
    void at_exit(std::function<void()> handler);

    // True while an interrupt handler runs on the machine's behalf (timer).
    bool in_interrupt() const { return interrupt_depth_ > 0; }

private:
    // The PC's own part of tearing down; the parts are built and destroyed
    // above every room (machine_parts.cpp).
    void leave_current();
    unsigned take_due_ticks();
    // INT 1Ch n times, without a look at the front end.
    void run_ticks(unsigned n);

    MachineConfig config_;
    Memory memory_;
    InterruptVectors vectors_;
    FarHeap far_heap_;
    std::unique_ptr<Clock> clock_;
    std::unique_ptr<GlyphRegistry> glyphs_;
    std::unique_ptr<Video> video_;
    std::unique_ptr<FontDriver> font_;
    std::unique_ptr<KeyboardBios> keyboard_;
    std::unique_ptr<Residents> residents_;
    std::unique_ptr<Dos> dos_;
    std::unique_ptr<ConsoleDevice> console_;
    std::unique_ptr<CommandInterpreter> interpreter_;
    FrontEnd* front_end_ = nullptr;

    bool interrupts_enabled_ = true;
    int interrupt_depth_ = 0;
    bool activity_since_poll_ = true;
    bool with_front_end_ = false;
    std::uint64_t front_end_seen_at_tick_ = 0;
    std::vector<std::function<void()>> exit_handlers_;
};

// The machine the program runs on. The program's code reaches its PC through
// this, as a DOS program reaches its BIOS; a MachineScope sets it.
Machine& pc();

class MachineScope {
public:
    explicit MachineScope(Machine& m);
    ~MachineScope();
    MachineScope(const MachineScope&) = delete;
    MachineScope& operator=(const MachineScope&) = delete;

private:
    Machine* previous_;
};

}  // namespace machine
