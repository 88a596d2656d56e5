// What the typist asks of XWayland, as one of its X clients: whether an X
// window holds the keyboard focus (the keys then go through XWayland), whether
// XWayland has handled a given key yet, and whether the X client that holds
// the focus has read its events so far. XWayland applies a new keymap at once,
// also to keys it has read but not yet handed on, and an X client reads the
// keymap anew when it comes to the change's notice in its queue, so the keymap
// may change only once both have handled every key typed with the one before.
// It sends no key and changes no keymap.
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

    // A _NET_WM_PING to the window that holds the focus (its toplevel, which
    // names the protocol in WM_PROTOCOLS): a client reads its events in order,
    // so its answer shows it has read every one sent to it before.
    enum class Ping {
        Answered,
        NotTaken, // no X focus, or a window that takes no ping (xterm)
        Unanswered, // not within the time
    };
    Ping PingFocusedClient(std::chrono::milliseconds within);

private:
    // The focus's window or its nearest ancestor with WM_PROTOCOLS, when that
    // lists _NET_WM_PING; otherwise none.
    std::uint32_t PingableFocus();
    bool TakesPing(std::uint32_t window, bool& hasProtocols);
    // The answer: our ping sent back to the root window.
    bool AwaitAnswer(std::uint32_t window, std::uint32_t stamp, std::chrono::steady_clock::time_point deadline);
    void DropEvents();

    xcb_connection_t* connection_ = nullptr;
    std::uint32_t root_ = 0;
    std::uint32_t wmProtocols_ = 0;
    std::uint32_t netWmPing_ = 0;
    std::uint32_t pings_ = 0; // each ping's stamp, so that a late answer is not taken for the next one's
};

} // namespace glypher::shell::wayland
