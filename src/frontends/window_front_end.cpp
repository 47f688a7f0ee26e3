#include "frontends/window_front_end.hpp"

#include <fcntl.h>
#include <poll.h>
#include <pthread.h>
#include <signal.h>
#include <unistd.h>

#include <algorithm>
#include <cerrno>
#include <cstring>
#include <limits>
#include <thread>

#include "frontends/interrupt_key.hpp"
#include "frontends/run_interrupted.hpp"
#include "frontends/terminal_input.hpp"
#include "frontends/window_sdl.hpp"
#include "frontends/x_errors.hpp"
#include "machine/display/sjis.hpp"
#include "machine/dos/residents.hpp"
#include "machine/pc/clock.hpp"
#include "machine/pc/machine.hpp"
#include "machine/pc/video.hpp"

namespace frontends {

namespace {

using Clock = std::chrono::steady_clock;

constexpr int page_width = machine::Video::width;
constexpr int page_height = machine::Video::height;
constexpr auto tick_period =
    std::chrono::duration_cast<Clock::duration>(std::chrono::duration<double>(1.0 / machine::Clock::ticks_per_second));
// The longest the window goes unlooked at when no signal wakes its wait.
constexpr auto longest_wait = std::chrono::milliseconds(50);
// How long a wait on a host program lasts between looks at the window.
constexpr int host_look_ms = 20;

constexpr machine::InputMethod input_methods[] = {machine::InputMethod::atok, machine::InputMethod::mttk,
                                                  machine::InputMethod::aisoft};

unsigned fitting_scale(const SdlFunctions& api) {
    SDL_Rect bounds{};
    if (api.GetDisplayUsableBounds(0, &bounds) != 0) return 1;
    return static_cast<unsigned>(std::max(1, std::min(bounds.w / page_width, bounds.h / page_height)));
}

}  // namespace

// SDL waits on the desktop alone, and goes on waiting after a signal: a
// thread waits on the quit signals' pipe and wakes the window's wait with an
// event once one has come.
struct WindowFrontEnd::SignalWaker {
    SignalWaker(const SdlFunctions& api, int signal_pipe) {
        if (::pipe2(stop_, O_CLOEXEC) != 0) {
            stop_[0] = stop_[1] = -1;
            return;
        }
        // Signals stay with the other threads: the thread starts with all of them blocked.
        sigset_t all, before;
        sigfillset(&all);
        pthread_sigmask(SIG_SETMASK, &all, &before);
        thread_ = std::thread([&api, signal_pipe, stop = stop_[0]] {
            struct pollfd fds[2] = {{signal_pipe, POLLIN, 0}, {stop, POLLIN, 0}};
            while (::poll(fds, 2, -1) < 0 && errno == EINTR) {
            }
            if (!(fds[0].revents & POLLIN)) return;
            SDL_Event e{};
            e.type = SDL_USEREVENT;
            api.PushEvent(&e);
        });
        pthread_sigmask(SIG_SETMASK, &before, nullptr);
    }
    ~SignalWaker() {
        if (thread_.joinable()) {
            const char b = 1;
            [[maybe_unused]] const ssize_t n = ::write(stop_[1], &b, 1);
            thread_.join();
        }
        for (const int fd : stop_)
            if (fd >= 0) ::close(fd);
    }
    SignalWaker(const SignalWaker&) = delete;
    SignalWaker& operator=(const SignalWaker&) = delete;
    bool running() const { return thread_.joinable(); }

    int stop_[2] = {-1, -1};
    std::thread thread_;
};

struct WindowFrontEnd::Sdl {
    explicit Sdl(const SdlFunctions& functions) : api(functions) {}
    ~Sdl() {
        if (window) api.DestroyWindow(window);
        if (started) api.Quit();
    }
    Sdl(const Sdl&) = delete;
    Sdl& operator=(const Sdl&) = delete;
    const SdlFunctions& api;
    bool started = false;
    SDL_Window* window = nullptr;
};

std::unique_ptr<WindowFrontEnd> WindowFrontEnd::open(const WindowSettings& settings, std::string& error) {
    const SdlFunctions* api = sdl_functions(error);
    if (!api) return nullptr;
    auto sdl = std::make_unique<Sdl>(*api);
    // The launcher's own handlers end the run as a quit does.
    api->SetHint(SDL_HINT_NO_SIGNAL_HANDLERS, "1");
    api->SetHint(SDL_HINT_IME_SHOW_UI, "1");
    api->SetHint(SDL_HINT_VIDEO_ALLOW_SCREENSAVER, "1");
    // The desktop's own frame buffer: the pixels go as they are, and the
    // window is not made again for a renderer.
    api->SetHint(SDL_HINT_FRAMEBUFFER_ACCELERATION, "0");
    const bool passing = pass_events_for_lost_windows();
    if (api->Init(SDL_INIT_VIDEO) != 0) {
        error = api->GetError();
        return nullptr;
    }
    sdl->started = true;
    if (!passing) pass_events_for_lost_windows();
    const unsigned scale = settings.scale > 0 ? settings.scale : fitting_scale(*api);
    sdl->window = api->CreateWindow("ZARVOJ", SDL_WINDOWPOS_UNDEFINED, SDL_WINDOWPOS_UNDEFINED,
                                   page_width * static_cast<int>(scale), page_height * static_cast<int>(scale),
                                   SDL_WINDOW_RESIZABLE);
    if (!sdl->window) {
        error = api->GetError();
        return nullptr;
    }
    api->SetWindowMinimumSize(sdl->window, page_width, page_height);
    return std::make_unique<WindowFrontEnd>(std::move(sdl), settings, scale);
}

WindowFrontEnd::WindowFrontEnd(std::unique_ptr<Sdl> sdl, const WindowSettings& settings, unsigned scale)
    : sdl_(std::move(sdl)),
      signals_(settings.signals),
      host_terminal_(settings.terminal_command),
      charset_(TerminalCharset::from_locale()),
      scale_(scale) {
    if (signals_ && signals_->wake_descriptor() >= 0) {
        waker_ = std::make_unique<SignalWaker>(sdl_->api, signals_->wake_descriptor());
        if (!waker_->running()) waker_.reset();
    }
    // Text input is off until the machine's input methods say otherwise.
    sdl_->api.StopTextInput();
}

WindowFrontEnd::~WindowFrontEnd() { host_terminal_.take_back(); }

void WindowFrontEnd::attach(machine::Machine& m) {
    attached_ = &m;
    m.residents().set_input_method_listener([this](machine::InputMethod, bool) {
        if (attached_) follow_input_methods(*attached_);
    });
    follow_input_methods(m);
}

void WindowFrontEnd::detach(machine::Machine& m) {
    m.residents().set_input_method_listener(nullptr);
    attached_ = nullptr;
}

// With no input method loaded the program cannot switch one, and text
// comes as the desktop's input method gives it; with one, text input
// follows its switch, so that the list's letter keys stay commands.
void WindowFrontEnd::follow_input_methods(machine::Machine& m) {
    const machine::Residents& residents = m.residents();
    bool any_loaded = false, any_on = false;
    for (const machine::InputMethod kind : input_methods) {
        if (!residents.loaded(kind)) continue;
        any_loaded = true;
        any_on = any_on || residents.input_method_on(kind);
    }
    set_text_input(!any_loaded || any_on);
}

void WindowFrontEnd::set_text_input(bool on) {
    if (on == text_input_) return;
    text_input_ = on;
    if (on) sdl_->api.StartTextInput();
    else sdl_->api.StopTextInput();
}

void WindowFrontEnd::take_signals() {
    if (signals_) {
        if (const int sig = signals_->caught()) throw RunInterrupted{sig};
    }
    if (closed_) throw RunInterrupted{SIGHUP};
}

void WindowFrontEnd::handle_key(int usage, unsigned mods, bool down) {
    // The modifiers as they stood with this key, not as they stand now.
    HeldKeys held;
    held.left_shift = (mods & KMOD_LSHIFT) != 0;
    held.right_shift = (mods & KMOD_RSHIFT) != 0;
    held.ctrl = (mods & KMOD_CTRL) != 0;
    held.alt = (mods & KMOD_ALT) != 0;
    held.num_lock = (mods & KMOD_NUM) != 0;
    if (shift_flags(held) != shift_flags(held_)) modifiers_changed_ = true;
    held_ = held;
    if (!down || is_modifier_usage(usage)) return;
    const WindowKey key = window_key(usage, held);
    if (key.stroke && !(text_input_ && key.types_text)) keys_.push_back(*key.stroke);
}

void WindowFrontEnd::handle_text(std::string_view utf8) {
    // Alt and Ctrl make shortcuts, which come as keys.
    if (held_.ctrl || held_.alt) return;
    std::vector<TerminalEvent> events;
    append_text_keys(utf8, events);
    for (const TerminalEvent& e : events) {
        machine::KeyStroke stroke = e.stroke;
        if (stroke.scan != 0) stroke.shift = shift_flags(held_);
        keys_.push_back(stroke);
    }
}

void WindowFrontEnd::pump(std::optional<Clock::time_point> deadline) {
    SDL_Event e;
    bool first = true;
    for (;;) {
        int got = 0;
        if (first && deadline == Clock::time_point::max() && waker_) {
            got = sdl_->api.WaitEvent(&e);
        } else if (first && deadline) {
            const auto left = std::chrono::ceil<std::chrono::milliseconds>(*deadline - Clock::now());
            const auto longest = waker_ ? std::chrono::milliseconds(std::numeric_limits<int>::max()) : longest_wait;
            const auto ms = std::clamp<std::chrono::milliseconds::rep>(left.count(), 0, longest.count());
            got = sdl_->api.WaitEventTimeout(&e, static_cast<int>(ms));
        } else {
            got = sdl_->api.PollEvent(&e);
        }
        first = false;
        if (!got) return;
        switch (e.type) {
        case SDL_QUIT:
            closed_ = true;
            break;
        case SDL_WINDOWEVENT:
            switch (e.window.event) {
            case SDL_WINDOWEVENT_CLOSE:
                closed_ = true;
                break;
            case SDL_WINDOWEVENT_FOCUS_LOST:
                // Key releases go elsewhere now; nothing stays held.
                if (shift_flags(held_) != 0) modifiers_changed_ = true;
                held_ = HeldKeys{};
                break;
            default:
                repaint_ = true;
                break;
            }
            break;
        case SDL_KEYDOWN:
        case SDL_KEYUP:
            handle_key(e.key.keysym.scancode, e.key.keysym.mod, e.type == SDL_KEYDOWN);
            break;
        case SDL_TEXTINPUT:
            handle_text(e.text.text);
            break;
        default:
            break;
        }
    }
}

void WindowFrontEnd::refresh(machine::Machine& m) {
    const std::span<const std::uint8_t> vram = m.video().memory();
    if (!repaint_ && last_vram_.size() == vram.size() && std::equal(vram.begin(), vram.end(), last_vram_.begin())) return;
    last_vram_.assign(vram.begin(), vram.end());
    paint(m);
}

// Every pixel a square of the whole factor that fits the window, the page
// in the middle and black around it.
void WindowFrontEnd::paint(machine::Machine& m) {
    SDL_Surface* surface = sdl_->api.GetWindowSurface(sdl_->window);
    if (!surface) return;
    repaint_ = false;
    const int factor = std::max(1, std::min(surface->w / page_width, surface->h / page_height));
    scale_ = static_cast<unsigned>(factor);
    const int left = std::max(0, (surface->w - page_width * factor) / 2);
    const int top = std::max(0, (surface->h - page_height * factor) / 2);
    const Uint32 black = sdl_->api.MapRGB(surface->format, 0, 0, 0);
    const Uint32 white = sdl_->api.MapRGB(surface->format, 255, 255, 255);
    const int bytes = surface->format->BytesPerPixel;
    sdl_->api.FillRect(surface, nullptr, black);
    if (SDL_MUSTLOCK(surface) && sdl_->api.LockSurface(surface) != 0) return;

    const int width = std::min(page_width * factor, surface->w - left);
    std::vector<std::uint8_t> line(static_cast<std::size_t>(width * bytes));
    const std::span<const std::uint8_t> vram = m.video().memory();
    for (int y = 0; y < page_height; ++y) {
        for (int x = 0; x < width; ++x) {
            const Uint32 colour = machine::Video::pixel(vram, x / factor, y) ? white : black;
            // The surface's own byte order: its pixels are native words.
            std::memcpy(&line[static_cast<std::size_t>(x * bytes)], &colour, static_cast<std::size_t>(bytes));
        }
        for (int r = 0; r < factor; ++r) {
            const int row = top + y * factor + r;
            if (row >= surface->h) break;
            std::memcpy(static_cast<std::uint8_t*>(surface->pixels) + static_cast<std::ptrdiff_t>(row) * surface->pitch +
                            static_cast<std::ptrdiff_t>(left) * bytes,
                        line.data(), line.size());
        }
    }
    if (SDL_MUSTLOCK(surface)) sdl_->api.UnlockSurface(surface);
    sdl_->api.UpdateWindowSurface(sdl_->window);
}

bool WindowFrontEnd::deliver_key(machine::Machine& m) {
    machine::KeyboardBios& keyboard = m.keyboard();
    if (keys_.empty()) return false;
    // One character: both bytes of a double-byte one together.
    const machine::KeyStroke first = keys_.front();
    keys_.pop_front();
    keyboard.push(first);
    keyboard.set_shift_flags(first.shift);
    if (first.scan == 0 && machine::is_sjis_lead(first.character) && !keys_.empty() && keys_.front().scan == 0) {
        keyboard.push(keys_.front());
        keys_.pop_front();
    }
    return true;
}

void WindowFrontEnd::while_busy(machine::Machine& m) {
    pump(std::nullopt);
    take_signals();
    refresh(m);
}

// The window shows the page while a host program runs; a tool working for
// a stand-in is ended by Ctrl+C in the window, as at the terminal.
machine::HostProgramWatch WindowFrontEnd::wait_on_host(machine::Machine& m, int ended) {
    pump(std::nullopt);
    take_signals();
    refresh(m);
    struct pollfd fds[2] = {{ended, POLLIN, 0}, {signals_ ? signals_->wake_descriptor() : -1, POLLIN, 0}};
    ::poll(fds, 2, host_look_ms);
    pump(std::nullopt);
    take_signals();
    if (!host_has_terminal_ && take_interrupt_key(keys_)) return machine::HostProgramWatch::end_it;
    return machine::HostProgramWatch::goes_on;
}

void WindowFrontEnd::release_terminal() {
    host_has_terminal_ = true;
    host_terminal_.hand_over([this] { pump(std::nullopt); });
}

void WindowFrontEnd::reclaim_terminal() {
    host_terminal_.take_back();
    host_has_terminal_ = false;
}

void WindowFrontEnd::host_text(std::string_view utf8) { host_terminal_.write(charset_.convert(utf8)); }

void WindowFrontEnd::wait_for_input(machine::Machine& m, bool must_get_key) {
    machine::KeyboardBios& keyboard = m.keyboard();
    // A modifier stays in the flags only while the window says it is held.
    if (keyboard.pending() == 0) keyboard.set_shift_flags(shift_flags(held_));
    for (;;) {
        pump(std::nullopt);
        take_signals();
        refresh(m);
        if (keyboard.pending() == 0 && deliver_key(m)) return;
        if (keyboard.pending() > 0) return;
        if (modifiers_changed_) {
            modifiers_changed_ = false;
            keyboard.set_shift_flags(shift_flags(held_));
            if (!must_get_key) return;
        }
        // Asleep until the desktop sends something or the next tick that
        // changes anything; the ticks in between are counted when the wait ends.
        const auto now = Clock::now();
        std::optional<Clock::time_point> tick = m.next_timer_event();
        if (tick && *tick <= now) {
            // The end of the wait delivers a tick that fell due.
            if (!must_get_key) return;
            m.deliver_due_ticks();
            tick = m.next_timer_event();
            // Interrupts are off: wait a tick's time all the same.
            if (tick && *tick <= now) tick = now + tick_period;
        }
        pump(tick ? *tick : Clock::time_point::max());
        if (tick && Clock::now() >= *tick && keys_.empty() && !modifiers_changed_) {
            if (!must_get_key) return;
            // A blocking read lets the timer run, as the PC's does.
            m.deliver_due_ticks();
        }
    }
}

}  // namespace frontends
