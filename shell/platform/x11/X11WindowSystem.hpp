// WindowSystem on an X11 window manager: centres a window by its frame, whose
// size it asks the window manager for before the window is mapped
// (_NET_REQUEST_FRAME_EXTENTS), so the window opens where it belongs instead
// of moving there, and hears of a window destroyed by another client
// (X11DestroyWatch). Minimising and the outer size are plain Qt's.
#pragma once

#include <QMargins>

#include "platform/x11/X11DestroyWatch.hpp"

#include "platform/qt/QtWindowSystem.hpp"

typedef struct _XDisplay Display;

namespace glypher::shell {

class X11WindowSystem final : public WindowSystem {
public:
    X11WindowSystem();
    ~X11WindowSystem() override;
    X11WindowSystem(const X11WindowSystem&) = delete;
    X11WindowSystem& operator=(const X11WindowSystem&) = delete;

    void CentreOnScreen(QWidget& window) override;
    void Minimise(QWidget& window) override { qt_.Minimise(window); }
    std::unique_ptr<WindowOuterSize> OuterSize(QWidget& window) override { return qt_.OuterSize(window); }
    void WhenDestroyedByOthers(QWidget& window, std::function<void()> destroyed) override;

private:
    // The frame the window manager will put around the window; none when it
    // does not say within a short wait.
    QMargins FrameExtents(QWidget& window);

    QtWindowSystem qt_;
    Display* display_ = nullptr; // a connection of our own, for the question
    X11DestroyWatch destroyWatch_;
};

} // namespace glypher::shell
