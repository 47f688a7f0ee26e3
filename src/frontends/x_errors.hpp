#pragma once
// The desktop library wakes a waiting window by sending an event to it over
// a second connection. When the window has gone meanwhile, as at the end of
// a run, the server answers BadWindow on that connection, and the X
// library's default handler ends the process with status 1 while it closes.
// An event for a window that is gone reaches nobody, so that error is let
// pass; every other goes to the handler that was there before.

namespace frontends {

// Puts the handler in place; false when the X library is not loaded yet.
// Put before the desktop library starts, it is also the handler that library
// puts back when it ends, just before it closes that second connection.
bool pass_events_for_lost_windows();

// What the handler answers for an error: true when it lets it pass.
bool passes_x_error(int error_code, int request_code);

}  // namespace frontends
