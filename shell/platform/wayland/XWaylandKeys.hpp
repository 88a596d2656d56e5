// What the typist asks of XWayland, as one of its X clients: whether an X
// window holds the keyboard focus (the keys then go through XWayland), and
// whether XWayland has handled a given key yet. XWayland applies a new keymap
// at once, also to keys it has read but not yet handed on, so the keymap may
// change only once it has handled every key typed with the one before.
#pragma once

#include <chrono>
#include <cstdint>
#include <string>

struct xcb_connection_t;

namespace glypher::shell::wayland {

class XWaylandKeys {
public:
    // Connects to this X display; empty: none (no XWayland), every answer false.
    explicit XWaylandKeys(const std::string& displayName);
    XWaylandKeys(const XWaylandKeys&) = delete;
    XWaylandKeys& operator=(const XWaylandKeys&) = delete;
    ~XWaylandKeys();

    // An X window has the focus (a Wayland window has it when XWayland's is none).
    bool HasFocus();
    // Waits until XWayland shows this keycode down (or up), i.e. has handled
    // every key event sent before it; false when it does not within the time.
    bool WaitForKey(std::uint8_t keycode, bool down, std::chrono::milliseconds within);

private:
    xcb_connection_t* connection_ = nullptr;
};

} // namespace glypher::shell::wayland
