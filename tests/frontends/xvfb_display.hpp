#pragma once
// A private X display (Xvfb) for the window front end's tests: the window
// found by its title, read back pixel by pixel, asked to close as a window
// manager asks, and keys sent through the XTest extension (xdotool).
#include "frontends/frontend_test_support.hpp"
#include "frontends/tmux_session.hpp"

// Xlib's macros (Status, None, Bool) follow every other header.
#include <X11/Xlib.h>
#include <X11/Xutil.h>
#include <fcntl.h>
#include <poll.h>
#include <signal.h>
#include <sys/prctl.h>
#include <sys/wait.h>
#include <unistd.h>

#include <chrono>
#include <cstdlib>
#include <cstring>
#include <optional>
#include <string>
#include <thread>
#include <vector>

namespace frontends_test {

// Whether a program is found along the PATH.
inline bool on_path(const std::string& name) {
    return std::system(("command -v " + shell_quote(name) + " >/dev/null 2>&1").c_str()) == 0;
}

// A CI run must have what the tests need; elsewhere a missing tool skips them.
inline bool in_ci() {
    const char* ci = std::getenv("CI");
    return ci && std::string(ci) == "true";
}

class XvfbDisplay {
public:
    static constexpr std::chrono::seconds start_limit{15};

    XvfbDisplay() {
        int pipe_fds[2];
        if (pipe(pipe_fds) != 0) return;
        pid_ = fork();
        if (pid_ == 0) {
            // Gone with the test, however it ends.
            prctl(PR_SET_PDEATHSIG, SIGTERM);
            const int null = open("/dev/null", O_RDWR);
            dup2(null, 0);
            dup2(null, 1);
            dup2(null, 2);
            close(pipe_fds[0]);
            const std::string fd = std::to_string(pipe_fds[1]);
            execlp("Xvfb", "Xvfb", "-displayfd", fd.c_str(), "-screen", "0", "1600x1200x24", "-nolisten", "tcp",
                   "-noreset", static_cast<char*>(nullptr));
            _exit(127);
        }
        close(pipe_fds[1]);
        // Xvfb writes the number of the display it took once it listens.
        std::string number;
        const auto until = std::chrono::steady_clock::now() + start_limit;
        while (pid_ > 0 && number.find('\n') == std::string::npos && std::chrono::steady_clock::now() < until) {
            struct pollfd p {pipe_fds[0], POLLIN, 0};
            if (poll(&p, 1, 100) <= 0) continue;
            char buf[32];
            const ssize_t n = read(pipe_fds[0], buf, sizeof buf);
            if (n <= 0) break;
            number.append(buf, static_cast<std::size_t>(n));
        }
        close(pipe_fds[0]);
        if (number.find('\n') == std::string::npos) return;
        name_ = ":" + number.substr(0, number.find('\n'));
        // A window may go between the look at the tree and the look at it.
        XSetErrorHandler([](Display*, XErrorEvent*) { return 0; });
        display_ = XOpenDisplay(name_.c_str());
    }
    ~XvfbDisplay() {
        if (display_) XCloseDisplay(display_);
        if (pid_ > 0) {
            kill(pid_, SIGTERM);
            int status = 0;
            if (!TmuxSession::eventually([&] { return waitpid(pid_, &status, WNOHANG) == pid_; }, std::chrono::seconds(5))) {
                kill(pid_, SIGKILL);
                waitpid(pid_, &status, 0);
            }
        }
    }
    XvfbDisplay(const XvfbDisplay&) = delete;
    XvfbDisplay& operator=(const XvfbDisplay&) = delete;

    bool ready() const { return display_ != nullptr; }
    // ":N", for DISPLAY.
    const std::string& name() const { return name_; }

    // The top-level window of that title, once it is mapped.
    std::optional<Window> find_window(const std::string& title) {
        Window root = 0, parent = 0;
        Window* children = nullptr;
        unsigned count = 0;
        std::optional<Window> found;
        if (!XQueryTree(display_, DefaultRootWindow(display_), &root, &parent, &children, &count)) return found;
        for (unsigned i = 0; i < count && !found; ++i) {
            char* name = nullptr;
            if (XFetchName(display_, children[i], &name) && name) {
                XWindowAttributes attributes{};
                if (title == name && XGetWindowAttributes(display_, children[i], &attributes) &&
                    attributes.map_state == IsViewable)
                    found = children[i];
                XFree(name);
            }
        }
        if (children) XFree(children);
        return found;
    }

    // The window as the display shows it: 255 for white, 0 for black, 128
    // for any other colour.
    Gray screenshot(Window window) {
        Gray g;
        XWindowAttributes attributes{};
        if (!XGetWindowAttributes(display_, window, &attributes)) return g;
        XImage* image = XGetImage(display_, window, 0, 0, static_cast<unsigned>(attributes.width),
                                  static_cast<unsigned>(attributes.height), AllPlanes, ZPixmap);
        if (!image) return g;
        g.width = attributes.width;
        g.height = attributes.height;
        g.pixels.resize(static_cast<std::size_t>(g.width) * static_cast<std::size_t>(g.height));
        for (int y = 0; y < g.height; ++y)
            for (int x = 0; x < g.width; ++x) {
                const unsigned long p = XGetPixel(image, x, y) & 0xFFFFFF;
                g.pixels[static_cast<std::size_t>(y * g.width + x)] = p == 0xFFFFFF ? 255 : p == 0 ? 0 : 128;
            }
        XDestroyImage(image);
        g.ok = true;
        return g;
    }

    // What a window manager sends when the user closes the window.
    void ask_to_close(Window window) {
        XEvent e{};
        e.xclient.type = ClientMessage;
        e.xclient.window = window;
        e.xclient.message_type = XInternAtom(display_, "WM_PROTOCOLS", False);
        e.xclient.format = 32;
        e.xclient.data.l[0] = static_cast<long>(XInternAtom(display_, "WM_DELETE_WINDOW", False));
        e.xclient.data.l[1] = CurrentTime;
        XSendEvent(display_, window, False, NoEventMask, &e);
        XFlush(display_);
    }

    // Puts a character on a key of its own for good, so that xdotool types
    // it without mapping a key for a moment (which a window may read with
    // the mapping already gone). False when no key is free.
    bool map_character(char32_t c) {
        int first = 0, last = 0;
        XDisplayKeycodes(display_, &first, &last);
        int per = 0;
        KeySym* map = XGetKeyboardMapping(display_, static_cast<KeyCode>(first), last - first + 1, &per);
        if (!map) return false;
        int free_code = 0;
        for (int code = last; code >= first && free_code == 0; --code) {
            bool empty = true;
            for (int i = 0; i < per; ++i) empty = empty && map[(code - first) * per + i] == NoSymbol;
            if (empty) free_code = code;
        }
        XFree(map);
        if (free_code == 0) return false;
        KeySym sym = 0x01000000 | static_cast<KeySym>(c);
        XChangeKeyboardMapping(display_, free_code, 1, &sym, 1);
        XSync(display_, False);
        return true;
    }

    // xdotool with these arguments, on this display; true when it succeeded.
    bool xdotool(const std::string& arguments) {
        return std::system(("DISPLAY=" + name_ + " xdotool " + arguments + " >/dev/null 2>&1").c_str()) == 0;
    }

private:
    pid_t pid_ = -1;
    std::string name_;
    Display* display_ = nullptr;
};

}  // namespace frontends_test
