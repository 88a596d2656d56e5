// What the windows ask of the desktop's window manager: placing a window at
// the centre of the screen, minimising it so that the focus goes back to the
// window before it, its outer size for the closing animation, and word of a
// window destroyed by another program. Knows nothing of what the windows show.
#pragma once

#include <QWidget>
#include <functional>
#include <memory>

#include "platform/WindowOuterSize.hpp"

namespace glypher::shell {

class WindowSystem {
public:
    virtual ~WindowSystem() = default;
    // Places the window, frame included, at the centre of the screen where the
    // desktop lets a client say so. Call before the window is first shown.
    virtual void CentreOnScreen(QWidget& window) = 0;
    // Minimises the window; the desktop should hand the focus to the window
    // that had it before ours. May be called again when the first was dropped.
    virtual void Minimise(QWidget& window) = 0;
    // The window's outer size, live, for as long as the window exists.
    virtual std::unique_ptr<WindowOuterSize> OuterSize(QWidget& window) = 0;
    // Calls `destroyed` once, from the event loop, after another program has
    // destroyed the window's native window (X11: XDestroyWindow, as
    // `xdotool windowclose` does), which takes it off the screen without a
    // close request. Where other programs can only ask a window to close
    // (Wayland compositors), it is never called. Call once the native window exists.
    virtual void WhenDestroyedByOthers(QWidget& window, std::function<void()> destroyed) = 0;
};

} // namespace glypher::shell
