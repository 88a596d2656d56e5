// The X window with the keyboard focus, as XWayland sees it: it changes when
// an X window takes the focus, or gives it up to a Wayland window. Also the
// keyboard's locks as XWayland last saw them: right while an X window has
// the focus, or just had it (the tool's, on XWayland). A connection of its
// own, for the thread that asks.
#pragma once

#include <cstdint>
#include <optional>

#include "platform/remotedesktop/LayoutKeys.hpp"

struct _XDisplay;

namespace glypher::shell::remotedesktop {

class XFocus {
public:
    XFocus(); // no connection without $DISPLAY: Now() is then always 0
    ~XFocus();
    XFocus(const XFocus&) = delete;
    XFocus& operator=(const XFocus&) = delete;
    std::uint64_t Now();
    // Whether the X window with the focus is another glypher process's.
    bool OnOtherGlypher();
    // None without a connection.
    std::optional<KeyboardLocks> Locks();

private:
    _XDisplay* display_ = nullptr;
};

} // namespace glypher::shell::remotedesktop
