/*
 * Polls the X server through one xcb connection, opened in the constructor and kept until
 * destruction; without it both queries answer false at once.
 */
#include "platform/wayland/XWaylandKeys.hpp"

#include <xcb/xcb.h>

#include <cstdlib>
#include <thread>

namespace glypher::shell::wayland {

XWaylandKeys::XWaylandKeys(const std::string& displayName)
{
    if (displayName.empty())
        return;
    connection_ = xcb_connect(displayName.c_str(), nullptr);
    // xcb_connect returns an object even on failure, and that too must be disconnected; the null
    // left here is what the other methods test.
    if (xcb_connection_has_error(connection_) != 0) {
        xcb_disconnect(connection_);
        connection_ = nullptr;
    }
}

XWaylandKeys::~XWaylandKeys()
{
    if (connection_ != nullptr)
        xcb_disconnect(connection_);
}

bool XWaylandKeys::HasFocus()
{
    if (connection_ == nullptr)
        return false;
    xcb_get_input_focus_reply_t* reply
        = xcb_get_input_focus_reply(connection_, xcb_get_input_focus(connection_), nullptr);
    if (reply == nullptr)
        return false;
    // The compositor sets XWayland's focus to none while a Wayland window has it.
    const bool focused = reply->focus != XCB_NONE && reply->focus != XCB_INPUT_FOCUS_POINTER_ROOT;
    // The reply is malloc'ed and ours to free, so the focus is read out first.
    std::free(reply);
    return focused;
}

bool XWaylandKeys::WaitForKey(std::uint8_t keycode, bool down, std::chrono::milliseconds within)
{
    if (connection_ == nullptr)
        return false;
    const auto deadline = std::chrono::steady_clock::now() + within;
    for (;;) {
        xcb_query_keymap_reply_t* reply = xcb_query_keymap_reply(connection_, xcb_query_keymap(connection_), nullptr);
        if (reply == nullptr)
            return false;
        // One bit per keycode, lowest bit first: keycode 50 is bit 2 of byte 6.
        const bool isDown = (reply->keys[keycode / 8] & (1u << (keycode % 8))) != 0;
        std::free(reply);
        if (isDown == down)
            return true;
        // Tested only after a query, so even a zero wait looks at the key once.
        if (std::chrono::steady_clock::now() >= deadline)
            return false;
        std::this_thread::sleep_for(std::chrono::microseconds(200));
    }
}

} // namespace glypher::shell::wayland
