// Word of a Qt window on an X server destroyed by another client
// (XDestroyWindow, as `xdotool windowclose` does): whatever window system
// placed it, an X11 client window can be taken away like that. Reports one
// window, once; not a native window that Qt destroyed or replaced itself.
#pragma once

#include <QWidget>
#include <functional>
#include <memory>

namespace glypher::shell {

class X11DestroyWatch {
public:
    X11DestroyWatch();
    ~X11DestroyWatch();
    X11DestroyWatch(const X11DestroyWatch&) = delete;
    X11DestroyWatch& operator=(const X11DestroyWatch&) = delete;

    // Calls `destroyed` from the event loop once the window's native window
    // (which must exist) has been destroyed by another client.
    void Watch(QWidget& window, std::function<void()> destroyed);

private:
    class Filter;
    std::unique_ptr<Filter> filter_;
};

} // namespace glypher::shell
