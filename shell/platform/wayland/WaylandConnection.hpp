// One connection to the Wayland compositor and the globals the typist and the
// window system use: the first seat, the virtual keyboard manager and the
// foreign toplevel list. Reading and writing are bounded in time, so a silent
// compositor never hangs the caller. Not thread-safe: one thread per connection.
#pragma once

#include <chrono>
#include <memory>
#include <string>

#include "platform/wayland/ToplevelTracker.hpp"

struct wl_display;
struct wl_registry;
struct wl_seat;
struct wl_keyboard;
struct zwp_virtual_keyboard_manager_v1;
struct zwp_virtual_keyboard_v1;

namespace glypher::shell::wayland {

class WaylandConnection {
public:
    // Null when no compositor answers ($WAYLAND_DISPLAY).
    static std::unique_ptr<WaylandConnection> Open();
    WaylandConnection(const WaylandConnection&) = delete;
    WaylandConnection& operator=(const WaylandConnection&) = delete;
    ~WaylandConnection();

    wl_display* Display() const { return display_; }
    wl_seat* Seat() const { return seat_; }
    zwp_virtual_keyboard_manager_v1* VirtualKeyboards() const { return virtualKeyboards_; }
    ToplevelTracker& Toplevels() { return *toplevels_; }

    // The virtual keyboard that types for us, made on first use and kept
    // while the connection lasts (null without the manager). Once a virtual
    // keyboard is gone, sway's seat has no keyboard, hence no keymap for any
    // client, until the user presses a key: kept, holding the user's keymap
    // again between texts, it leaves the seat as the user had it.
    zwp_virtual_keyboard_v1* TypingKeyboard();
    // Destroys it: the seat forgets the keymap it last held.
    void DropTypingKeyboard();

    // Sends everything written so far, waiting while the socket is full.
    bool Flush(std::chrono::milliseconds within);
    // Waits until the compositor has handled every request sent so far,
    // dispatching the events that arrive meanwhile.
    bool Roundtrip(std::chrono::milliseconds within);
    // Reads and dispatches what has arrived, without waiting.
    bool DispatchArrived();
    // False once the connection broke (the compositor went away or killed it).
    bool Healthy() const;

    // Follows the seat's keymap from now on, whenever the seat has a keyboard.
    void FollowSeatKeymap();
    // The seat's last keymap that is not one of ours; empty when none came.
    const std::string& UserKeymap() const { return userKeymap_; }

private:
    WaylandConnection() = default;
    static void OnGlobal(void* data, wl_registry* registry, std::uint32_t name, const char* interface,
                         std::uint32_t version);
    static void OnGlobalRemove(void*, wl_registry*, std::uint32_t) {}
    static void OnCapabilities(void* data, wl_seat* seat, std::uint32_t capabilities);
    static void OnKeymap(void* data, wl_keyboard*, std::uint32_t format, int fd, std::uint32_t size);

    wl_display* display_ = nullptr;
    wl_registry* registry_ = nullptr;
    wl_seat* seat_ = nullptr;
    wl_keyboard* keyboard_ = nullptr;
    bool followKeymap_ = false;
    bool seatHasKeyboard_ = false;
    zwp_virtual_keyboard_manager_v1* virtualKeyboards_ = nullptr;
    zwp_virtual_keyboard_v1* typingKeyboard_ = nullptr;
    std::unique_ptr<ToplevelTracker> toplevels_ = std::make_unique<ToplevelTracker>();
    std::string userKeymap_;
};

} // namespace glypher::shell::wayland
