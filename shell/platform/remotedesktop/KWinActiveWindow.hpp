// The window that KWin says is active, native Wayland or XWayland, followed
// through KDE's window list (org_kde_plasma_window_management) on a Wayland
// connection of its own, for the thread that asks. KWin offers that list
// only to a program whose executable a desktop file names with
// X-KDE-Wayland-Interfaces=org_kde_plasma_window_management; for any other
// program, and on every other desktop, Open() gives null. It only looks:
// it never activates, moves or closes a window. Every wait is bounded, so a
// silent compositor never hangs the caller. Not thread-safe.
#pragma once

#include <chrono>
#include <cstdint>
#include <list>
#include <memory>
#include <optional>
#include <string>

struct wl_array;
struct wl_registry;
struct org_kde_plasma_window_management;
struct org_kde_plasma_window;

namespace glypher::shell::wayland {
class WaylandConnection;
}

namespace glypher::shell::remotedesktop {

struct KWinWindow {
    std::string uuid; // KWin's own name for the window, stable while it lives
    std::string title;
    std::string appId;
    std::uint32_t pid = 0;
};

class KWinActiveWindow {
public:
    // Null without KWin's window list (not KWin, or KWin refusing it to
    // this program) or when the compositor does not answer within `within`.
    static std::unique_ptr<KWinActiveWindow> Open(std::chrono::milliseconds within);
    KWinActiveWindow(const KWinActiveWindow&) = delete;
    KWinActiveWindow& operator=(const KWinActiveWindow&) = delete;
    ~KWinActiveWindow();

    // Asks KWin afresh (one round trip): the uuid of the active window,
    // empty while none is; nullopt when KWin did not answer within `within`
    // or closed the connection (the active window is then unknown).
    std::optional<std::string> Now(std::chrono::milliseconds within);
    // As Now(), once the active window belongs to a process other than
    // `ownPid`: KWin may hand the focus on in two steps (for a moment no
    // window active, or still ours, as when an X window is to get it). Asks
    // again for up to `settle`; nullopt when no such window became active.
    std::optional<std::string> NowElsewhere(std::uint32_t ownPid, std::chrono::milliseconds settle);
    // The active window as of the last answer, or null.
    const KWinWindow* Active() const;
    // False once the connection broke: a new one is needed.
    bool Healthy() const;

private:
    struct Entry {
        KWinWindow window;
        std::uint32_t state = 0;
        bool known = false; // its initial state arrived
        org_kde_plasma_window* handle = nullptr;
        KWinActiveWindow* owner = nullptr;
    };
    KWinActiveWindow() = default;
    void Track(org_kde_plasma_window* handle, std::string uuid);
    void Forget(Entry* entry);

    static void OnGlobal(void* data, wl_registry* registry, std::uint32_t name, const char* interface,
                         std::uint32_t version);
    static void OnGlobalRemove(void*, wl_registry*, std::uint32_t) {}
    static void OnShowDesktop(void*, org_kde_plasma_window_management*, std::uint32_t) {}
    static void OnWindow(void* data, org_kde_plasma_window_management*, std::uint32_t id);
    static void OnStackingOrder(void*, org_kde_plasma_window_management*, wl_array*) {}
    static void OnStackingOrderUuids(void*, org_kde_plasma_window_management*, const char*) {}
    static void OnWindowWithUuid(void* data, org_kde_plasma_window_management*, std::uint32_t id, const char* uuid);
    static void OnTitle(void* data, org_kde_plasma_window*, const char* title);
    static void OnAppId(void* data, org_kde_plasma_window*, const char* appId);
    static void OnState(void* data, org_kde_plasma_window*, std::uint32_t flags);
    static void OnUnmapped(void* data, org_kde_plasma_window*);
    static void OnInitialState(void* data, org_kde_plasma_window*);
    static void OnPid(void* data, org_kde_plasma_window*, std::uint32_t pid);

    std::unique_ptr<wayland::WaylandConnection> connection_;
    wl_registry* registry_ = nullptr;
    org_kde_plasma_window_management* manager_ = nullptr;
    std::uint32_t version_ = 0;
    std::list<Entry> entries_;
};

} // namespace glypher::shell::remotedesktop
