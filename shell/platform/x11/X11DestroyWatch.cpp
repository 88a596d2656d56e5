#include "platform/x11/X11DestroyWatch.hpp"

#include <QAbstractNativeEventFilter>
#include <QCoreApplication>
#include <QPointer>
#include <QTimer>
#include <utility>
#include <xcb/xcb.h>

namespace glypher::shell {

// Qt selects StructureNotify on its windows, so its connection gets the
// DestroyNotify of a window that another client destroyed; Qt itself does
// nothing with it. A native window that Qt destroyed or replaced itself is
// no longer the widget's by the time its DestroyNotify comes: that one is
// not reported.
class X11DestroyWatch::Filter final : public QAbstractNativeEventFilter {
public:
    Filter() { QCoreApplication::instance()->installNativeEventFilter(this); }
    ~Filter() override
    {
        if (QCoreApplication* app = QCoreApplication::instance())
            app->removeNativeEventFilter(this);
    }
    Filter(const Filter&) = delete;
    Filter& operator=(const Filter&) = delete;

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

X11DestroyWatch::X11DestroyWatch() = default;
X11DestroyWatch::~X11DestroyWatch() = default;

void X11DestroyWatch::Watch(QWidget& window, std::function<void()> destroyed)
{
    if (filter_ == nullptr)
        filter_ = std::make_unique<Filter>();
    filter_->Watch(window, std::move(destroyed));
}

} // namespace glypher::shell
