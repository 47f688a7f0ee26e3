/*
 * Installs an Xlib error handler that swallows BadWindow in answer to SendEvent and forwards other
 * errors to the handler set earlier. Built without the Xlib headers, both functions just answer
 * false.
 */
#include "frontends/x_errors.hpp"

#include <dlfcn.h>

#if __has_include(<X11/Xlib.h>)
#include <X11/Xlib.h>
#include <X11/Xproto.h>
#define ZARVO_HAVE_XLIB 1
#endif

namespace frontends {

#ifdef ZARVO_HAVE_XLIB

namespace {

XErrorHandler handler_before = nullptr;

int on_x_error(Display* display, XErrorEvent* error) {
    if (passes_x_error(error->error_code, error->request_code)) return 0;
    return handler_before ? handler_before(display, error) : 0;
}

}  // namespace

bool passes_x_error(int error_code, int request_code) { return error_code == BadWindow && request_code == X_SendEvent; }

bool pass_events_for_lost_windows() {
    // The library the desktop library loaded, not one of our own.
    void* xlib = ::dlopen("libX11.so.6", RTLD_LAZY | RTLD_NOLOAD);
    // RTLD_NOLOAD only finds a library already in the process, and gives null otherwise.
    if (!xlib) return false;
    using SetHandler = XErrorHandler (*)(XErrorHandler);
    const auto set = reinterpret_cast<SetHandler>(::dlsym(xlib, "XSetErrorHandler"));
    if (set) {
        const XErrorHandler before = set(on_x_error);
        // On a second call set returns on_x_error itself; storing that would make the handler call
        // itself without end.
        if (before != on_x_error) handler_before = before;
    }
    ::dlclose(xlib);
    return set != nullptr;
}

#else

bool passes_x_error(int, int) { return false; }
bool pass_events_for_lost_windows() { return false; }

#endif

}  // namespace frontends
