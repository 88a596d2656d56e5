/*
 * Queries the X server for focus and locks over one connection opened in the constructor; without
 * it, each query gives a neutral answer instead of calling Xlib.
 */
#include "platform/remotedesktop/XFocus.hpp"

#include <X11/XKBlib.h>
#include <X11/Xlib.h>

#include <cstdlib>

#include "platform/xlib/GlypherWindows.hpp"

namespace glypher::shell::remotedesktop {

XFocus::XFocus()
{
    if (std::getenv("DISPLAY") != nullptr)
        display_ = XOpenDisplay(nullptr);
}

XFocus::~XFocus()
{
    if (display_ != nullptr)
        XCloseDisplay(display_);
}

std::uint64_t XFocus::Now()
{
    // 0 equals None, so callers cannot tell a missing connection from no focused window.
    if (display_ == nullptr)
        return 0;
    Window focus = None;
    int revert = 0;
    XGetInputFocus(display_, &focus, &revert);
    return focus;
}

bool XFocus::OnOtherGlypher()
{
    return display_ != nullptr && xlib::IsOtherGlypherWindow(display_, Now());
}

std::optional<KeyboardLocks> XFocus::Locks()
{
    if (display_ == nullptr)
        return std::nullopt;
    XkbStateRec state {};
    if (XkbGetState(display_, XkbUseCoreKbd, &state) != Success)
        return std::nullopt;
    // Other locked modifiers are masked out: 0x12 (Lock and Mod2) gives true, 0x10 false.
    return KeyboardLocks {(state.locked_mods & LockMask) != 0, state.group};
}

} // namespace glypher::shell::remotedesktop
