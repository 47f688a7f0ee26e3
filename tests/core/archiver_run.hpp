/*
 * Prepares archives, plays keys to the program and collects what it left behind. A test fills
 * drive_c, sets environment, extra_drives or watch as needed, and then calls run(), which copies
 * these settings into a new machine; later changes reach only the next run. The machine stays in
 * machine_ after run() returns, so paths can still be resolved beside the checks on drive_c and on
 * the log in outside. run() does not remove that log, so a test that runs the program twice must
 * allow for earlier lines.
 */
#pragma once
// Runs the whole program on a machine whose drive C: is a scratch folder,
// driven by a key script, with a look at the machine before each key; the
// command lines the interpreter received come from its log.
#include <gtest/gtest.h>

#include <algorithm>
#include <cstdio>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <functional>
#include <memory>
#include <optional>
#include <sstream>
#include <string>
#include <vector>

#include "catalogue/entry.hpp"
#include "core/program.hpp"
#include "frontends/key_script.hpp"
#include "frontends/none_front_end.hpp"
#include "machine/display/screen_decoder.hpp"
#include "machine/dos/dos.hpp"
#include "machine/pc/machine.hpp"
#include "machine/tools/lzh_writer.hpp"
#include "support/host_dir.hpp"
#include "support/program_run.hpp"

namespace archiver_testing {

using testing_support::HostDir;

// The list file as it stands in a logged LHA command, @ included. temp_file() reads the same file
// by its bare name, so the two spellings must agree.
inline constexpr char list_file[] = "@T:\\$ZARVO$\\)ZARVO(.$$$";

// Keeps a look at the machine before each key the script gives.
class WatchingFrontEnd : public machine::FrontEnd {
public:
    WatchingFrontEnd(frontends::KeyScript script, std::function<void(machine::Machine&)> watch)
        : inner_(std::move(script)), watch_(std::move(watch)) {}
    void wait_for_input(machine::Machine& m, bool must_get_key) override {
        // Looks before the script acts, so the watch sees the screen the next key will answer.
        // Calling an empty std::function throws, hence the test.
        if (watch_) watch_(m);
        inner_.wait_for_input(m, must_get_key);
    }

private:
    frontends::NoneFrontEnd inner_;
    std::function<void(machine::Machine&)> watch_;
};

using Outcome = testing_support::ProgramOutcome;

// GoogleTest makes a new fixture for each test, so folders and settings start afresh; several runs
// within one test share them.
class ArchiverCommandsTest : public ::testing::Test {
protected:
    Outcome run(const std::string& archive, std::string_view script) {
        return run(std::vector<std::string>{archive}, script);
    }

    // args without the program's name.
    Outcome run(std::vector<std::string> args, std::string_view script) {
        machine::MachineConfig cfg;
        cfg.dos.drives = {{'C', drive_c.str()}};
        cfg.dos.drives.insert(cfg.dos.drives.end(), extra_drives.begin(), extra_drives.end());
        cfg.dos.host_working_directory = drive_c.str();
        // Kept off drive C:, so the program does not find the log among its own files.
        cfg.dos.command_log = (outside.path() / "commands.log").string();
        cfg.dos.environment = environment;
        cfg.stand_ins = stand_ins;
        machine_ = std::make_unique<machine::Machine>(cfg);
        machine::MachineScope scope(*machine_);
        WatchingFrontEnd front_end(frontends::parse_key_script(script), watch);
        machine_->set_front_end(&front_end);
        return testing_support::run_zarvoj(args);
    }

    std::vector<std::string> logged() const {
        // A missing log gives no lines, the same as an empty one, which is how tests see that
        // nothing ran.
        std::ifstream in(outside.path() / "commands.log");
        std::vector<std::string> lines;
        for (std::string line; std::getline(in, line);) lines.push_back(line);
        return lines;
    }

    // A host file of the machine's own temporary drive, read while it runs.
    static std::optional<std::string> temp_file(machine::Machine& m, const std::string& name) {
        const auto host = m.dos().dos_to_host_path("T:\\$ZARVO$\\" + name);
        // No host path and no such file both give nullopt; a file that exists but is empty gives
        // an empty string.
        if (!host || !std::filesystem::exists(*host)) return std::nullopt;
        std::ifstream in(*host, std::ios::binary);
        return std::string(std::istreambuf_iterator<char>(in), {});
    }

    static bool screen_shows(machine::Machine& m, const std::string& utf8) {
        return machine::decode_screen(m).to_text().find(utf8) != std::string::npos;
    }

    // Builds an archive on drive C: with a host tool, from files made in a
    // staging folder.
    void host_tool(const std::string& command, const std::vector<std::pair<std::string, std::string>>& files) {
        for (const auto& [name, text] : files) staging.write(name, text);
        // Changing to the staging folder stores members under bare names, so the archive itself
        // needs an absolute path.
        const std::string line = "cd '" + staging.str() + "' && " + command + " >/dev/null 2>&1";
        // A fatal failure here leaves only this function, and the calling test goes on.
        ASSERT_EQ(std::system(line.c_str()), 0) << line;
    }

    std::vector<std::string> lzh_members(const std::string& relative) const {
        const std::string bytes = drive_c.read(relative);
        const auto listing = machine::lzh::scan_archive(
            std::span(reinterpret_cast<const std::uint8_t*>(bytes.data()), bytes.size()));
        std::vector<std::string> paths;
        for (const auto& e : listing.entries) paths.push_back(e.path);
        return paths;
    }

    HostDir drive_c;
    HostDir outside;
    HostDir staging;
    std::vector<std::pair<std::string, std::string>> environment;
    std::vector<std::pair<char, std::string>> extra_drives;
    machine::StandInConfig stand_ins;
    // Copied by run(); locals it captures by reference must last until run() returns.
    std::function<void(machine::Machine&)> watch;
    std::unique_ptr<machine::Machine> machine_;
};

inline std::string lzh_archive(const std::vector<std::pair<std::string, std::string>>& members) {
    std::vector<machine::lzh::Member> list;
    for (const auto& [name, data] : members) {
        machine::lzh::Member m;
        m.name = name;
        m.data.assign(data.begin(), data.end());
        // A fixed time keeps the archive's bytes from depending on when the test runs.
        m.time = 900000000;
        list.push_back(std::move(m));
    }
    const auto bytes = machine::lzh::write_archive(list);
    return {bytes.begin(), bytes.end()};
}

// The order matters: scripts reach members by counting Down and Space from README.TXT.
inline const std::vector<std::pair<std::string, std::string>> three_members = {
    {"README.TXT", "read me\r\n"},
    {"DOCS\\GUIDE.TXT", "a guide\r\n"},
    {"PROG.EXE", "MZ not for this host"},
};

inline std::string numbered(int i) {
    char name[16];
    // Zero padding makes sorted order match numeric order: 2 gives M002.TXT, ahead of M010.TXT.
    std::snprintf(name, sizeof name, "M%03d.TXT", i);
    return name;
}

inline bool same_text(const testing_support::HostDir& dir, const std::string& relative, const std::string& text) {
    return dir.exists(relative) && dir.read(relative) == text;
}

// A host command's standard output (its errors dropped), for the listers
// that check an archive on the host.
inline std::string host_output(const std::string& command) {
    std::string out;
    // If the command cannot be started the result is empty, as for one that prints nothing; its
    // exit code is not reported.
    if (FILE* p = popen((command + " 2>/dev/null").c_str(), "r")) {
        char buffer[4096];
        for (std::size_t n; (n = fread(buffer, 1, sizeof buffer, p)) > 0;) out.append(buffer, n);
        pclose(p);
    }
    return out;
}

// Meant for paths that contain no single quote themselves.
inline std::string shell_quoted(const std::filesystem::path& p) { return "'" + p.string() + "'"; }

}  // namespace archiver_testing
