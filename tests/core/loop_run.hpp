#pragma once
// Runs the whole program on a fresh machine, drive C: a scratch folder,
// driven by a key script, and keeps the machine afterwards so that its
// screen can be read back. A script that runs out ends the run while the
// program waits, leaving the screen as the program had drawn it.
#include <cstdint>
#include <cstdio>
#include <memory>
#include <string>
#include <string_view>
#include <vector>

#include "catalogue/entry.hpp"
#include "core/main_loop.hpp"
#include "core/program.hpp"
#include "frontends/key_script.hpp"
#include "frontends/none_front_end.hpp"
#include "machine/display/screen_decoder.hpp"
#include "machine/pc/machine.hpp"
#include "machine/tools/lzh_writer.hpp"
#include "support/host_dir.hpp"
#include "support/program_run.hpp"
#include "state/program_state.hpp"

namespace loop_testing {

using Outcome = testing_support::ProgramOutcome;

// Before each wait for a key the front end takes; lets a test change the
// host under the running program.
using BeforeWait = void (*)(machine::Machine&, int wait_number);

class FrontEndWithHook : public machine::FrontEnd {
public:
    FrontEndWithHook(frontends::KeyScript script, BeforeWait hook) : inner_(std::move(script)), hook_(hook) {}
    void wait_for_input(machine::Machine& m, bool must_get_key) override {
        if (hook_) hook_(m, waits_);
        ++waits_;
        inner_.wait_for_input(m, must_get_key);
    }

private:
    frontends::NoneFrontEnd inner_;
    BeforeWait hook_;
    int waits_ = 0;
};

class ScriptedRun {
public:
    testing_support::HostDir drive_c;

    // args without the program name; the start directory is drive C:'s root.
    Outcome run(std::vector<std::string> args, std::string_view script, BeforeWait hook = nullptr) {
        machine::MachineConfig cfg;
        cfg.dos.drives = {{'C', drive_c.str()}};
        cfg.dos.host_working_directory = drive_c.str();
        machine_ = std::make_unique<machine::Machine>(cfg);
        machine::MachineScope scope(*machine_);
        front_end_ = std::make_unique<FrontEndWithHook>(frontends::parse_key_script(script), hook);
        machine_->set_front_end(front_end_.get());
        return testing_support::run_zarvoj(args);
    }

    machine::Machine& machine() { return *machine_; }
    machine::ScreenText screen() { return machine::decode_screen(*machine_); }
    std::vector<std::uint8_t> video() {
        const auto v = machine_->video_memory();
        return {v.begin(), v.end()};
    }

private:
    std::unique_ptr<machine::Machine> machine_;
    std::unique_ptr<FrontEndWithHook> front_end_;
};

// The text of count cells from (column, row), a two-cell character once.
inline std::string cells_text(const machine::ScreenText& s, int column, int row, int count) {
    std::string out;
    for (int c = column; c < column + count; ++c)
        if (s.at(c, row).cells != 0) out += s.at(c, row).text;
    return out;
}

inline bool all_reverse(const machine::ScreenText& s, int column, int row, int count) {
    for (int c = column; c < column + count; ++c)
        if (!s.at(c, row).reverse) return false;
    return true;
}

inline bool none_reverse(const machine::ScreenText& s, int column, int row, int count) {
    for (int c = column; c < column + count; ++c)
        if (s.at(c, row).reverse) return false;
    return true;
}

// An LZH archive (level-2 headers, stored) of members with these paths,
// member i holding sizes[i] bytes (i + 1 when sizes is short).
inline std::string lzh_archive(const std::vector<std::string>& paths, const std::vector<std::size_t>& sizes = {}) {
    std::vector<machine::lzh::Member> members;
    for (std::size_t i = 0; i < paths.size(); ++i) {
        machine::lzh::Member m;
        m.name = paths[i];
        m.data.assign(i < sizes.size() ? sizes[i] : i + 1, 'x');
        m.time = 800000000 + static_cast<std::uint32_t>(i) * 60;
        members.push_back(std::move(m));
    }
    const auto bytes = machine::lzh::write_archive(members, machine::lzh::Method::lh0);
    return {bytes.begin(), bytes.end()};
}

// Names M000.TXT, M001.TXT, ...
inline std::vector<std::string> numbered_names(int count) {
    std::vector<std::string> names;
    for (int i = 0; i < count; ++i) {
        char name[16];
        std::snprintf(name, sizeof name, "M%03d.TXT", i);
        names.emplace_back(name);
    }
    return names;
}

inline std::vector<int> tagged_indices(int count) {
    std::vector<int> out;
    for (int i = 0; i < count; ++i)
        if (state::program.catalogue.entries[static_cast<std::size_t>(i)].tag == '1') out.push_back(i);
    return out;
}

inline std::vector<std::string> catalogue_names(int count) {
    std::vector<std::string> out;
    for (int i = 0; i < count; ++i) out.emplace_back(catalogue::name_of(state::program.catalogue.entries[static_cast<std::size_t>(i)]));
    return out;
}

// Records which command entries the key chain reached, in order.
class CommandRecorder {
public:
    static std::vector<std::string>& calls() {
        static std::vector<std::string> c;
        return c;
    }
    CommandRecorder() {
        calls().clear();
        auto& e = core::chain_commands;
        e.execute = [] { return note("execute"); };
        e.view = [] { return note("view"); };
        e.edit = [] { return note("edit"); };
        e.remove = [] { return note("delete"); };
        e.self_extract = [] { return note("self-extract"); };
        e.extract = [] { return note("extract"); };
        // Stands for the opening: one depth deeper, the list left as it was.
        e.open_nested = [] {
            ++state::program.core.level;
            return note("open");
        };
        e.return_to_parent = [] { note("back"); };
        e.leave_nested = [] { note("leave all"); };
    }
    ~CommandRecorder() { core::chain_commands = {}; }
    CommandRecorder(const CommandRecorder&) = delete;
    CommandRecorder& operator=(const CommandRecorder&) = delete;

private:
    static core::AfterCommand note(const char* what) {
        calls().emplace_back(what);
        return core::AfterCommand::key_wait;
    }
};

}  // namespace loop_testing
