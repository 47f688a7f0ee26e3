#pragma once
// A host tool that never ends, put first on a PATH: it leaves a partial file
// in its working directory, starts a child that outlives nothing, and tells
// both their process ids once it is running.
#include <sys/types.h>

#include <filesystem>
#include <fstream>
#include <string>

#include "frontends/frontend_test_support.hpp"
#include "frontends/tmux_session.hpp"

namespace frontends_test {

class HangingTool {
public:
    // Writes `name` into bin.
    HangingTool(const std::filesystem::path& bin, const std::string& name) : pids_(bin / (name + ".pids")) {
        std::filesystem::create_directories(bin);
        const std::string pids = shell_quote(pids_.string());
        write_text(bin / name, "#!/bin/sh\n"
                               "head -c 1048576 /dev/zero > zi000001\n"
                               "sleep 600 &\n"
                               "echo \"$$ $!\" > " + pids + ".new && mv " + pids + ".new " + pids + "\n"
                               "wait\n");
        std::filesystem::permissions(bin / name, std::filesystem::perms::owner_all);
    }

    bool started() const { return std::filesystem::exists(pids_); }

    // The tool and its child are both gone (a zombie no one reaps counts as gone).
    bool all_gone() const {
        std::ifstream in(pids_);
        pid_t tool = 0, child = 0;
        in >> tool >> child;
        return tool > 0 && child > 0 && !alive(tool) && !alive(child);
    }

private:
    static bool alive(pid_t pid) {
        std::ifstream stat("/proc/" + std::to_string(pid) + "/stat");
        std::string line;
        if (!std::getline(stat, line)) return false;
        const std::size_t close = line.rfind(')');
        return close != std::string::npos && close + 2 < line.size() && line[close + 2] != 'Z';
    }

    std::filesystem::path pids_;
};

}  // namespace frontends_test
