#include "platform/x11/X11WindowSystem.hpp"

#include <QGuiApplication>
#include <QScreen>
#include <chrono>
#include <thread>

#include "platform/xlib/X11ErrorTrap.hpp"

// Last: Xlib's macros (Bool, Status, None) clash with Qt's headers.
#include <X11/Xatom.h>
#include <X11/Xlib.h>

namespace glypher::shell {


namespace {

// A window manager answers within a few milliseconds; one that does not
// support the request never does, and the window then opens without waiting longer.
constexpr std::chrono::milliseconds FrameAnswerWait {200};

} // namespace

X11WindowSystem::X11WindowSystem() : display_(XOpenDisplay(nullptr)) {}

X11WindowSystem::~X11WindowSystem()
{
    if (display_ != nullptr)
        XCloseDisplay(display_);
}

QMargins X11WindowSystem::FrameExtents(QWidget& window)
{
    if (display_ == nullptr || window.windowFlags().testFlag(Qt::FramelessWindowHint))
        return {};
    const auto id = static_cast<Window>(window.winId());
    // Qt's own connection must have created the window before ours names it.
    QGuiApplication::sync();
    xlib::X11ErrorTrap trap(display_);
    const Atom request = XInternAtom(display_, "_NET_REQUEST_FRAME_EXTENTS", False);
    const Atom extents = XInternAtom(display_, "_NET_FRAME_EXTENTS", False);
    XSelectInput(display_, id, PropertyChangeMask);
    XEvent message {};
    message.xclient.type = ClientMessage;
    message.xclient.window = id;
    message.xclient.message_type = request;
    message.xclient.format = 32;
    XSendEvent(display_, DefaultRootWindow(display_), False, SubstructureRedirectMask | SubstructureNotifyMask,
               &message);
    XFlush(display_);

    QMargins margins;
    const auto deadline = std::chrono::steady_clock::now() + FrameAnswerWait;
    for (bool answered = false; !answered && std::chrono::steady_clock::now() < deadline;) {
        Atom type = 0;
        int format = 0;
        unsigned long count = 0;
        unsigned long remaining = 0;
        unsigned char* data = nullptr;
        if (XGetWindowProperty(display_, id, extents, 0, 4, False, XA_CARDINAL, &type, &format, &count, &remaining,
                               &data)
                == Success
            && data != nullptr && format == 32 && count == 4) {
            const auto* value = reinterpret_cast<const long*>(data);
            margins = QMargins(static_cast<int>(value[0]), static_cast<int>(value[2]), static_cast<int>(value[1]),
                               static_cast<int>(value[3]));
            answered = true;
        }
        if (data != nullptr)
            XFree(data);
        if (!answered)
            std::this_thread::sleep_for(std::chrono::milliseconds(2));
    }
    XSelectInput(display_, id, NoEventMask);
    if (trap.SyncAndTakeError())
        return {};
    // Extents are in device pixels; the window's geometry is not.
    const qreal ratio = window.devicePixelRatioF();
    return QMargins(qRound(margins.left() / ratio), qRound(margins.top() / ratio), qRound(margins.right() / ratio),
                    qRound(margins.bottom() / ratio));
}

void X11WindowSystem::WhenDestroyedByOthers(QWidget& window, std::function<void()> destroyed)
{
    destroyWatch_.Watch(window, std::move(destroyed));
}

void X11WindowSystem::CentreOnScreen(QWidget& window)
{
    const QScreen* screen = QGuiApplication::primaryScreen();
    if (screen == nullptr)
        return;
    const QMargins frame = FrameExtents(window);
    const QRect area = screen->availableGeometry();
    const QSize outer = window.size().grownBy(frame);
    const QPoint outerTopLeft(area.x() + (area.width() - outer.width()) / 2,
                              area.y() + (area.height() - outer.height()) / 2);
    // The window exists by now, so Qt places its client area: inside the frame.
    window.winId();
    window.move(outerTopLeft + QPoint(frame.left(), frame.top()));
}

} // namespace glypher::shell
