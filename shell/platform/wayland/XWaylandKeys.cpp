/*
 * Watches XWayland from the outside over an X connection of its own, to tell how far typed keys
 * have got. The focus query says whether an X window is being typed into, the key query whether
 * the X server has seen a key, and the ping whether the focused client has worked through its
 * queue. A display that is not named or cannot be opened leaves the connection null, and the
 * queries then answer no focus, key not seen or ping not taken. Each query blocks on a round trip
 * to the X server, so these calls belong on a thread that may wait.
 */
#include "platform/wayland/XWaylandKeys.hpp"

#include <poll.h>
#include <xcb/xcb.h>

#include <algorithm>
#include <cstdlib>
#include <cstring>
#include <thread>

namespace glypher::shell::wayland {

namespace {

// Creates the atom if the server does not have it yet. A failed request gives XCB_ATOM_NONE, which
// PingableFocus checks before any ping is built.
xcb_atom_t Atom(xcb_connection_t* connection, const char* name)
{
    xcb_intern_atom_reply_t* reply = xcb_intern_atom_reply(
        connection, xcb_intern_atom(connection, 0, static_cast<std::uint16_t>(std::strlen(name)), name), nullptr);
    const xcb_atom_t atom = reply != nullptr ? reply->atom : xcb_atom_t {XCB_ATOM_NONE};
    std::free(reply);
    return atom;
}

} // namespace

XWaylandKeys::XWaylandKeys(const std::string& displayName)
{
    if (displayName.empty())
        return;
    connection_ = xcb_connect(displayName.c_str(), nullptr);
    if (xcb_connection_has_error(connection_) != 0) {
        // xcb_connect returns an object even when it fails, and that too has to be released with
        // xcb_disconnect.
        xcb_disconnect(connection_);
        connection_ = nullptr;
        return;
    }
    root_ = xcb_setup_roots_iterator(xcb_get_setup(connection_)).data->root;
    wmProtocols_ = Atom(connection_, "WM_PROTOCOLS");
    netWmPing_ = Atom(connection_, "_NET_WM_PING");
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
    std::free(reply);
    return focused;
}

// Polls the server's own key state, so a key counts once the X server has processed it, not when
// it was sent. The state is read before the deadline is checked: a wait of zero still looks once.
bool XWaylandKeys::WaitForKey(std::uint8_t keycode, bool down, std::chrono::milliseconds within)
{
    if (connection_ == nullptr)
        return false;
    const auto deadline = std::chrono::steady_clock::now() + within;
    for (;;) {
        xcb_query_keymap_reply_t* reply = xcb_query_keymap_reply(connection_, xcb_query_keymap(connection_), nullptr);
        if (reply == nullptr)
            return false;
        // The reply is a bit map of 256 keys in 32 bytes: keycode 38 is byte 4, bit 6 (mask 0x40).
        const bool isDown = (reply->keys[keycode / 8] & (1u << (keycode % 8))) != 0;
        std::free(reply);
        if (isDown == down)
            return true;
        if (std::chrono::steady_clock::now() >= deadline)
            return false;
        std::this_thread::sleep_for(std::chrono::microseconds(200));
    }
}

XWaylandKeys::Ping XWaylandKeys::PingFocusedClient(std::chrono::milliseconds within)
{
    // Taken before the focus is looked up, so that those round trips count against the wait too.
    const auto deadline = std::chrono::steady_clock::now() + within;
    const xcb_window_t window = PingableFocus();
    if (window == XCB_NONE)
        return Ping::NotTaken;
    DropEvents(); // what a ping before left in the queue
    // The answer goes to the root window for whoever selects its children's
    // structure there (GTK), or its own (Qt 6.4): both selected while it is
    // awaited only.
    const std::uint32_t watch = XCB_EVENT_MASK_SUBSTRUCTURE_NOTIFY | XCB_EVENT_MASK_STRUCTURE_NOTIFY;
    xcb_change_window_attributes(connection_, root_, XCB_CW_EVENT_MASK, &watch);
    xcb_client_message_event_t ping {};
    ping.response_type = XCB_CLIENT_MESSAGE;
    ping.format = 32;
    ping.window = window;
    ping.type = wmProtocols_;
    ping.data.data32[0] = netWmPing_;
    // Counting up gives each ping its own stamp, so a late answer to an earlier one, say 4 while 5
    // is awaited, does not match.
    ping.data.data32[1] = ++pings_; // in place of a time: the client sends it back as it came
    ping.data.data32[2] = window;
    // Sent with an empty event mask, the event goes to the client that created the window,
    // whatever events it has selected.
    xcb_send_event(connection_, 0, window, XCB_EVENT_MASK_NO_EVENT, reinterpret_cast<const char*>(&ping));
    xcb_flush(connection_);
    const bool answered = AwaitAnswer(window, pings_, deadline);
    const std::uint32_t none = XCB_EVENT_MASK_NO_EVENT;
    xcb_change_window_attributes(connection_, root_, XCB_CW_EVENT_MASK, &none);
    xcb_flush(connection_);
    return answered ? Ping::Answered : Ping::Unanswered;
}

// Climbs from the focused window towards the root and returns the first window that lists the
// ping. A window that has WM_PROTOCOLS without the ping ends the search, since that is the
// toplevel's own answer; one without the property passes it on to its parent. A failed query ends
// it with none.
std::uint32_t XWaylandKeys::PingableFocus()
{
    if (connection_ == nullptr || wmProtocols_ == XCB_ATOM_NONE || netWmPing_ == XCB_ATOM_NONE)
        return XCB_NONE;
    xcb_get_input_focus_reply_t* focus
        = xcb_get_input_focus_reply(connection_, xcb_get_input_focus(connection_), nullptr);
    xcb_window_t window = focus != nullptr ? focus->focus : XCB_NONE;
    std::free(focus);
    // The focus may rest on a child of the toplevel that speaks the protocols.
    while (window != XCB_NONE && window != XCB_INPUT_FOCUS_POINTER_ROOT && window != root_) {
        bool hasProtocols = false;
        if (TakesPing(window, hasProtocols))
            return window;
        if (hasProtocols)
            return XCB_NONE;
        xcb_query_tree_reply_t* tree = xcb_query_tree_reply(connection_, xcb_query_tree(connection_, window), nullptr);
        window = tree != nullptr ? tree->parent : XCB_NONE;
        std::free(tree);
    }
    return XCB_NONE;
}

// Sets hasProtocols when the window carries a well-formed WM_PROTOCOLS, so that the caller can
// tell a refusal from a window that says nothing. On a failed request it is left as the caller set
// it.
bool XWaylandKeys::TakesPing(std::uint32_t window, bool& hasProtocols)
{
    xcb_get_property_reply_t* reply = xcb_get_property_reply(
        connection_, xcb_get_property(connection_, 0, window, wmProtocols_, XCB_ATOM_ATOM, 0, 64), nullptr);
    if (reply == nullptr)
        return false;
    hasProtocols = reply->type == XCB_ATOM_ATOM && reply->format == 32;
    const auto* atoms = static_cast<const xcb_atom_t*>(xcb_get_property_value(reply));
    // The length is in bytes and an atom takes four: 12 bytes are 3 atoms. With a count of zero
    // the search below covers nothing and finds no ping.
    const int count = hasProtocols ? xcb_get_property_value_length(reply) / 4 : 0;
    const bool takes = std::find(atoms, atoms + count, netWmPing_) != atoms + count;
    std::free(reply);
    return takes;
}

bool XWaylandKeys::AwaitAnswer(std::uint32_t window, std::uint32_t stamp,
                               std::chrono::steady_clock::time_point deadline)
{
    for (;;) {
        // Empties xcb's queue before sleeping: an event already read from the socket would not
        // wake the poll below.
        while (xcb_generic_event_t* event = xcb_poll_for_event(connection_)) {
            bool answer = false;
            // The top bit marks events made by SendEvent, as an answer is, and has to be masked
            // off before the type is compared.
            if ((event->response_type & 0x7f) == XCB_CLIENT_MESSAGE) {
                const auto* message = reinterpret_cast<const xcb_client_message_event_t*>(event);
                answer = message->window == root_ && message->type == wmProtocols_
                    && message->data.data32[0] == netWmPing_ && message->data.data32[1] == stamp
                    && message->data.data32[2] == window;
            }
            std::free(event);
            if (answer)
                return true;
        }
        // Rounded up, so that a remaining 0.4 ms still polls for 1 ms instead of ending the wait
        // early.
        const auto left = std::chrono::ceil<std::chrono::milliseconds>(deadline - std::chrono::steady_clock::now());
        if (xcb_connection_has_error(connection_) != 0 || left.count() <= 0)
            return false;
        pollfd readable {xcb_get_file_descriptor(connection_), POLLIN, 0};
        poll(&readable, 1, static_cast<int>(left.count()));
    }
}

void XWaylandKeys::DropEvents()
{
    while (xcb_generic_event_t* event = xcb_poll_for_event(connection_))
        std::free(event);
}

} // namespace glypher::shell::wayland
