#include "platform/windows/WindowsWindowSystem.hpp"

#include <windows.h>

#include <QWidget>

namespace glypher::shell::windows {

namespace {

// The hook's callback takes no context: it reaches the one window system of
// the tool through this, on the thread that set the hook.
WindowsWindowSystem* following = nullptr;

bool OfThisProcess(HWND window)
{
    DWORD processId = 0;
    GetWindowThreadProcessId(window, &processId);
    return processId == GetCurrentProcessId();
}

void CALLBACK OnForeground(HWINEVENTHOOK, DWORD, HWND window, LONG object, LONG, DWORD, DWORD)
{
    if (following != nullptr && object == OBJID_WINDOW)
        following->ForegroundMoved(reinterpret_cast<quintptr>(window));
}

} // namespace

WindowsWindowSystem::WindowsWindowSystem()
{
    ForegroundMoved(reinterpret_cast<quintptr>(GetForegroundWindow()));
    if (following == nullptr) {
        following = this;
        hook_ = SetWinEventHook(EVENT_SYSTEM_FOREGROUND, EVENT_SYSTEM_FOREGROUND, nullptr, OnForeground, 0, 0,
                                WINEVENT_OUTOFCONTEXT | WINEVENT_SKIPOWNPROCESS);
    }
}

WindowsWindowSystem::~WindowsWindowSystem()
{
    if (hook_ != nullptr)
        UnhookWinEvent(static_cast<HWINEVENTHOOK>(hook_));
    if (following == this)
        following = nullptr;
}

void WindowsWindowSystem::ForegroundMoved(quintptr window)
{
    const auto handle = reinterpret_cast<HWND>(window);
    if (handle != nullptr && !OfThisProcess(handle))
        previous_ = window;
}

quintptr WindowsWindowSystem::PreviousForeground() const
{
    const auto handle = reinterpret_cast<HWND>(previous_);
    return handle != nullptr && IsWindow(handle) && IsWindowVisible(handle) ? previous_ : 0;
}

void WindowsWindowSystem::Minimise(QWidget& window)
{
    // Read before minimising: the foreground moves on as the window goes.
    ForegroundMoved(reinterpret_cast<quintptr>(GetForegroundWindow()));
    const quintptr previous = PreviousForeground();
    qt_.Minimise(window);
    // This process has the foreground (the user just clicked it), which is
    // what lets it give the foreground away.
    if (previous != 0)
        SetForegroundWindow(reinterpret_cast<HWND>(previous));
}

} // namespace glypher::shell::windows
