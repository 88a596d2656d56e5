// WindowSystem on Windows: Qt's centring and outer size, and a Minimise that
// hands the foreground back to the window that had it before the tool's own
// (followed with a WinEvent hook as the foreground moves), never to a window
// of this process. Windows alone would activate whatever comes next in the
// stacking order. Made and used on the thread of the tool's windows.
#pragma once

#include <memory>

#include "platform/WindowSystem.hpp"
#include "platform/qt/QtWindowSystem.hpp"

namespace glypher::shell::windows {

class WindowsWindowSystem final : public WindowSystem {
public:
    WindowsWindowSystem();
    ~WindowsWindowSystem() override;
    WindowsWindowSystem(const WindowsWindowSystem&) = delete;
    WindowsWindowSystem& operator=(const WindowsWindowSystem&) = delete;

    void CentreOnScreen(QWidget& window) override { qt_.CentreOnScreen(window); }
    void Minimise(QWidget& window) override;
    std::unique_ptr<WindowOuterSize> OuterSize(QWidget& window) override { return qt_.OuterSize(window); }
    // Windows lets no program destroy another's windows: never called.
    void WhenDestroyedByOthers(QWidget& window, std::function<void()> destroyed) override
    {
        qt_.WhenDestroyedByOthers(window, std::move(destroyed));
    }

    // The last foreground window of another process that is still there; 0: none.
    quintptr PreviousForeground() const;

    // Called by the hook.
    void ForegroundMoved(quintptr window);

private:
    QtWindowSystem qt_;
    quintptr previous_ = 0;
    void* hook_ = nullptr;
};

} // namespace glypher::shell::windows
