#include "platform/x11/X11WindowSystem.hpp"

#include <QAbstractNativeEventFilter>
#include <QCoreApplication>
#include <QGuiApplication>
#include <QPointer>
#include <QScreen>
#include <QTimer>
#include <chrono>
#include <thread>
#include <xcb/xcb.h>

#include "platform/x11/X11ErrorTrap.hpp"

// Last: Xlib's macros (Bool, Status, None) clash with Qt's headers.
#include <X11/Xatom.h>
#include <X11/Xlib.h>

namespace glypher::shell {

// Qt selects StructureNotify on its windows, so its connection gets the
// DestroyNotify of a window that another client destroyed; Qt itself does
// nothing with it. A native window that Qt destroyed or replaced itself is
// no longer the widget's by the time its DestroyNotify comes: that one is
// not reported.
class X11WindowSystem::DestroyWatch final : public QAbstractNativeEventFilter {
public:
    DestroyWatch() { QCoreApplication::instance()->installNativeEventFilter(this); }
    ~DestroyWatch() override
    {
        if (QCoreApplication* app = QCoreApplication::instance())
            app->removeNativeEventFilter(this);
    }
    DestroyWatch(const DestroyWatch&) = delete;
    DestroyWatch& operator=(const DestroyWatch&) = delete;

    void Watch(QWidget& window, std::function<void()> destroyed)
    {
        window_ = &window;
        id_ = static_cast<xcb_window_t>(window.winId());
        destroyed_ = std::move(destroyed);
    }

    bool nativeEventFilter(const QByteArray& eventType, void* message, qintptr*) override
    {
        if (!destroyed_ || eventType != "xcb_generic_event_t")
            return false;
        const auto* event = static_cast<const xcb_generic_event_t*>(message);
        if ((event->response_type & 0x7F) != XCB_DESTROY_NOTIFY)
            return false;
        const auto* destroy = static_cast<const xcb_destroy_notify_event_t*>(message);
        if (destroy->window != id_ || window_.isNull() || window_->internalWinId() != id_)
            return false;
        // Out of Qt's event dispatch: what it does may run the event loop.
        QTimer::singleShot(0, window_.data(), std::exchange(destroyed_, {}));
        return false;
    }

private:
    QPointer<QWidget> window_;
    xcb_window_t id_ = 0;
    std::function<void()> destroyed_;
};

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
    x11::X11ErrorTrap trap(display_);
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
    if (destroyWatch_ == nullptr)
        destroyWatch_ = std::make_unique<DestroyWatch>();
    destroyWatch_->Watch(window, std::move(destroyed));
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
