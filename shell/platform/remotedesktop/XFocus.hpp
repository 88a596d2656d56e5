// The X window with the keyboard focus, as XWayland sees it: it changes when
// an X window takes the focus, or gives it up to a Wayland window. A
// connection of its own, for the thread that asks.
#pragma once

#include <cstdint>

struct _XDisplay;

namespace glypher::shell::remotedesktop {

class XFocus {
public:
    XFocus(); // no connection without $DISPLAY: Now() is then always 0
    ~XFocus();
    XFocus(const XFocus&) = delete;
    XFocus& operator=(const XFocus&) = delete;
    std::uint64_t Now();

private:
    _XDisplay* display_ = nullptr;
};

} // namespace glypher::shell::remotedesktop
