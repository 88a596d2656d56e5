/*
 * Tests for an X server by briefly connecting.
 */
#include "platform/x11/X11Session.hpp"

#include <X11/Xlib.h>

namespace glypher::shell::x11 {

bool DisplayReachable()
{
    Display* display = XOpenDisplay(nullptr);
    // Null means no connection was opened, so there is nothing to close.
    if (display == nullptr)
        return false;
    XCloseDisplay(display);
    return true;
}

} // namespace glypher::shell::x11
