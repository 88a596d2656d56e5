// Catches X protocol errors of our own Display connections, so that a refused
// request becomes a failure to report instead of Xlib's default exit. Errors
// of other connections go on to the handler that was installed before.
#pragma once

#include <X11/Xlib.h>

namespace glypher::shell::xlib {

// Counts the errors of one connection while it lives; the connection must
// not be closed before the trap.
class X11ErrorTrap {
public:
    explicit X11ErrorTrap(Display* display);
    ~X11ErrorTrap();
    X11ErrorTrap(const X11ErrorTrap&) = delete;
    X11ErrorTrap& operator=(const X11ErrorTrap&) = delete;

    // Waits for the server to have handled every request so far, then tells
    // whether any error came back since the last call.
    bool SyncAndTakeError();

private:
    Display* display_;
};

} // namespace glypher::shell::xlib
