#pragma once
// A private tmux server with one window, for running the launcher as a
// person does at a terminal: keys go in with send-keys, the screen comes
// back with capture-pane.
#include <stdio.h>
#include <sys/wait.h>

#include <chrono>
#include <cstdlib>
#include <filesystem>
#include <functional>
#include <string>
#include <thread>
#include <vector>

namespace frontends_test {

inline std::string shell_quote(const std::string& s) {
    std::string out = "'";
    for (const char c : s) {
        if (c == '\'') out += "'\\''";
        else out += c;
    }
    return out + "'";
}

// Runs a command line; its standard output.
inline std::string command_output(const std::string& command, int* status = nullptr) {
    std::string out;
    FILE* p = popen(command.c_str(), "r");
    if (!p) return out;
    char buf[4096];
    std::size_t n;
    while ((n = fread(buf, 1, sizeof buf, p)) > 0) out.append(buf, n);
    const int rc = pclose(p);
    if (status) *status = rc;
    return out;
}

class TmuxSession {
public:
    // command runs in the window, with the environment given (NAME=VALUE).
    TmuxSession(const std::filesystem::path& dir, int columns, int rows, const std::string& command,
                const std::vector<std::string>& environment = {})
        : socket_((dir / ("tmux" + std::to_string(++sessions_made()) + ".socket")).string()) {
        std::string line = tmux() + " -f /dev/null new-session -d -s run -x " + std::to_string(columns) + " -y " +
                           std::to_string(rows);
        for (const std::string& e : environment) line += " -e " + shell_quote(e);
        line += " " + shell_quote(command) + " 2>&1";
        int status = 0;
        const std::string out = command_output("TERM=xterm-256color LANG=C.UTF-8 " + line, &status);
        started_ = status == 0;
        if (!started_) error_ = out;
        run("set-option -g status off");
        run("set-option -g window-size manual");
    }
    ~TmuxSession() { run("kill-server"); }
    TmuxSession(const TmuxSession&) = delete;
    TmuxSession& operator=(const TmuxSession&) = delete;

    bool started() const { return started_; }
    const std::string& error() const { return error_; }

    std::string run(const std::string& arguments) { return command_output(tmux() + " " + arguments + " 2>/dev/null"); }

    // The window's lines, trailing blanks cut.
    std::vector<std::string> lines() {
        const std::string text = run("capture-pane -p -t run");
        std::vector<std::string> out;
        std::size_t from = 0;
        while (from < text.size()) {
            std::size_t end = text.find('\n', from);
            if (end == std::string::npos) end = text.size();
            std::string line = text.substr(from, end - from);
            while (!line.empty() && line.back() == ' ') line.pop_back();
            out.push_back(std::move(line));
            from = end + 1;
        }
        return out;
    }
    std::string text() {
        std::string all;
        for (const std::string& l : lines()) all += l + "\n";
        return all;
    }
    // The window's lines with their attributes as escape sequences.
    std::string styled_text() { return run("capture-pane -p -e -t run"); }
    std::string format(const std::string& f) {
        std::string out = run("display-message -p -t run " + shell_quote(f));
        while (!out.empty() && out.back() == '\n') out.pop_back();
        return out;
    }
    void keys(const std::string& names) { run("send-keys -t run " + names); }
    void type(const std::string& literal) { run("send-keys -t run -l " + shell_quote(literal)); }
    void resize(int columns, int rows) {
        run("resize-window -t run -x " + std::to_string(columns) + " -y " + std::to_string(rows));
    }

    // Waits for a condition, looking again and again; false when it never held.
    static bool eventually(const std::function<bool()>& condition, std::chrono::seconds limit = std::chrono::seconds(20)) {
        const auto until = std::chrono::steady_clock::now() + limit;
        for (;;) {
            if (condition()) return true;
            if (std::chrono::steady_clock::now() > until) return false;
            std::this_thread::sleep_for(std::chrono::milliseconds(50));
        }
    }

private:
    // Each session has a server of its own, so that one closing never meets the next starting.
    static int& sessions_made() {
        static int n = 0;
        return n;
    }
    std::string tmux() const { return "tmux -u -S " + shell_quote(socket_); }

    std::string socket_;
    bool started_ = false;
    std::string error_;
};

}  // namespace frontends_test
