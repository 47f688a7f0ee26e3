#pragma once
// The resident programs a DOS session may have loaded before the program:
// the QRVWU program in front of DOS, the input methods (two kinds on INT 6Fh,
// one on INT 6Ch), the directory monitor behind INT EBh and the expanded-memory
// manager. Each is present or not by configuration and is recognised only by
// its signature bytes, which lie in machine memory where the program looks.
#include <array>
#include <cstdint>
#include <functional>
#include <memory>
#include <vector>

#include "machine/pc/config.hpp"
#include "machine/pc/ems.hpp"
#include "machine/pc/regs.hpp"

namespace machine {

class Machine;

// Where each resident sits. Entry points lie inside their segments' mapped
// bytes so that signatures near the entry can be read.
namespace addr {
inline constexpr std::uint16_t qrvwu_segment = 0x9A00;
inline constexpr FarPtr qrvwu_entry{qrvwu_segment, 0x0100};
inline constexpr std::uint16_t atok_segment = 0x9B00;
inline constexpr FarPtr atok_entry{atok_segment, 0x0100};
inline constexpr std::uint16_t mttk_segment = 0x9C00;
inline constexpr FarPtr mttk_entry{mttk_segment, 0x0100};
inline constexpr std::uint16_t aisoft_segment = 0x9D00;
inline constexpr FarPtr aisoft_entry{aisoft_segment, 0x0100};
inline constexpr FarPtr monitor_block{0x9E00, 0x0000};
}  // namespace addr

enum class InputMethod { atok, mttk, aisoft };

// One call the program made to an input method, as it came.
struct InputMethodCall {
    InputMethod kind;
    std::uint16_t ax;
    std::uint16_t cx;
    friend bool operator==(const InputMethodCall&, const InputMethodCall&) = default;
};

class Residents {
public:
    Residents(Machine& m, const ResidentConfig& config);
    ~Residents();
    Residents(const Residents&) = delete;
    Residents& operator=(const Residents&) = delete;

    const ResidentConfig& config() const { return config_; }

    // Input methods. The state is the conversion switch of each one; the user
    // (a front end, a test) may flip it as a person would with its hot key.
    bool loaded(InputMethod kind) const;
    bool input_method_on(InputMethod kind) const;
    void set_input_method_on(InputMethod kind, bool on);
    const std::vector<InputMethodCall>& input_method_calls() const { return calls_; }
    void clear_input_method_calls() { calls_.clear(); }
    // Told of every switch made by a call (not of set_input_method_on).
    void set_input_method_listener(std::function<void(InputMethod, bool)> listener) { listener_ = std::move(listener); }
    // What the A.I.Soft kind answers in AL to function 42h: non-zero while
    // its conversion line holds text. Nothing on this machine fills it, so it
    // is zero unless a test sets it; function 00h clears it.
    void set_aisoft_pending(std::uint8_t value) { aisoft_pending_ = value; }

    // Directory monitor: a directory was made, removed or renamed on a drive
    // (0 = A:). Raises that drive's flag while recording is on.
    void note_directory_change(int drive);
    bool monitor_present() const { return config_.directory_monitor; }
    bool monitor_recording() const;
    std::uint8_t monitor_drive_flag(int drive) const;

    // The expanded-memory manager, or null when there is none.
    ExpandedMemory* ems() { return ems_.get(); }

    static constexpr int monitor_drives = 26;

private:
    void install_qrvwu();
    void install_input_methods();
    void install_monitor();
    void atok_call(Regs& r);
    void mttk_call(Regs& r);
    void aisoft_call(Regs& r);
    void switch_to(InputMethod kind, bool on);

    Machine& machine_;
    ResidentConfig config_;
    FarPtr dos_before_qrvwu_{};
    std::array<bool, 3> on_{};
    std::uint8_t aisoft_pending_ = 0;
    std::vector<InputMethodCall> calls_;
    std::function<void(InputMethod, bool)> listener_;
    std::unique_ptr<ExpandedMemory> ems_;
};

}  // namespace machine
