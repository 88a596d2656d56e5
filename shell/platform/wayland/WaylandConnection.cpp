/*
 * Opens a connection to the compositor, binds the globals it needs as the registry announces them,
 * and gives its users sends and waits that end by a deadline. Events reach the static handlers
 * only while Roundtrip or DispatchArrived dispatches, on the calling thread; each handler gets the
 * connection back through its data pointer. Open must run first, since its roundtrips fill in the
 * seat, the managers and the keyboard capability that TypingKeyboard and FollowSeatKeymap test.
 * The seat's keymap arrives later, in OnKeymap, and only after FollowSeatKeymap was called.
 */
#include "platform/wayland/WaylandConnection.hpp"

#include <poll.h>
#include <sys/mman.h>
#include <unistd.h>
#include <wayland-client.h>

#include <algorithm>
#include <cerrno>
#include <cstring>

#include "platform/wayland/TextKeymap.hpp"
#include "platform/wayland/datacontrol/Registry.hpp"
#include "virtual-keyboard-unstable-v1-client-protocol.h"

namespace glypher::shell::wayland {

namespace {

using Clock = std::chrono::steady_clock;

int MillisecondsLeft(Clock::time_point deadline)
{
    const auto left = std::chrono::duration_cast<std::chrono::milliseconds>(deadline - Clock::now()).count();
    // Never negative: poll takes a negative timeout as "wait forever". Past the deadline it gets 0
    // and merely looks.
    return static_cast<int>(std::max<long long>(left, 0));
}

void OnSyncDone(void* data, wl_callback*, std::uint32_t) { *static_cast<bool*>(data) = true; }

// Empty, but needed: libwayland aborts the program when an event arrives whose listener slot is
// null.
void OnEnter(void*, wl_keyboard*, std::uint32_t, wl_surface*, ::wl_array*) {}
void OnLeave(void*, wl_keyboard*, std::uint32_t, wl_surface*) {}
void OnKey(void*, wl_keyboard*, std::uint32_t, std::uint32_t, std::uint32_t, std::uint32_t) {}
void OnModifiers(void*, wl_keyboard*, std::uint32_t, std::uint32_t, std::uint32_t, std::uint32_t, std::uint32_t) {}
void OnRepeatInfo(void*, wl_keyboard*, std::int32_t, std::int32_t) {}

} // namespace

std::unique_ptr<WaylandConnection> WaylandConnection::Open()
{
    wl_display* display = wl_display_connect(nullptr);
    if (display == nullptr)
        return nullptr;
    std::unique_ptr<WaylandConnection> connection(new WaylandConnection);
    // From here on the connection owns the display, so an early return below closes it through the
    // destructor.
    connection->display_ = display;
    connection->registry_ = wl_display_get_registry(display);
    static const wl_registry_listener listener = {&OnGlobal, &OnGlobalRemove};
    wl_registry_add_listener(connection->registry_, &listener, connection.get());
    // The globals, then the toplevels the manager announces on binding.
    const std::chrono::milliseconds wait(2000);
    // Binding happens inside the first roundtrip, so what the bound objects send in answer, the
    // seat's capabilities included, comes with the second. Each has its own limit: a silent
    // compositor costs 2 s, a slow one at most about 4 s.
    if (!connection->Roundtrip(wait) || !connection->Roundtrip(wait))
        return nullptr;
    return connection;
}

WaylandConnection::~WaylandConnection()
{
    toplevels_.reset(); // its objects go before the connection
    DropTypingKeyboard();
    if (keyboard_ != nullptr)
        wl_keyboard_destroy(keyboard_);
    if (virtualKeyboards_ != nullptr)
        zwp_virtual_keyboard_manager_v1_destroy(virtualKeyboards_);
    if (seat_ != nullptr)
        wl_seat_destroy(seat_);
    if (registry_ != nullptr)
        wl_registry_destroy(registry_);
    if (display_ != nullptr) {
        // One attempt to send the destroy requests queued above; it does not wait if the socket is
        // full.
        wl_display_flush(display_);
        wl_display_disconnect(display_);
    }
}

void WaylandConnection::OnGlobal(void* data, wl_registry* registry, std::uint32_t name, const char* interface,
                                 std::uint32_t version)
{
    auto* self = static_cast<WaylandConnection*>(data);
    if (self->toplevels_->Bind(registry, name, interface, version))
        return;
    if (self->seat_ == nullptr && BindFirst(registry, name, interface, wl_seat_interface, 1, self->seat_)) {
        // The null slot is the seat's name event, which exists from version 2 on. Asking for more
        // than the 1 above would need a handler here.
        static const wl_seat_listener listener = {&OnCapabilities, nullptr};
        wl_seat_add_listener(self->seat_, &listener, self);
    } else {
        BindFirst(registry, name, interface, zwp_virtual_keyboard_manager_v1_interface, 1, self->virtualKeyboards_);
    }
}

// Null while the manager or the seat is missing, and tried again on the next call. The creation
// request is only queued: it leaves with the next flush.
zwp_virtual_keyboard_v1* WaylandConnection::TypingKeyboard()
{
    if (typingKeyboard_ == nullptr && virtualKeyboards_ != nullptr && seat_ != nullptr)
        typingKeyboard_ = zwp_virtual_keyboard_manager_v1_create_virtual_keyboard(virtualKeyboards_, seat_);
    return typingKeyboard_;
}

void WaylandConnection::DropTypingKeyboard()
{
    if (typingKeyboard_ != nullptr)
        zwp_virtual_keyboard_v1_destroy(typingKeyboard_);
    // Cleared so that the next TypingKeyboard call makes a new one.
    typingKeyboard_ = nullptr;
}

// A display error is final in libwayland: once false, this stays false, and only a new connection
// helps.
bool WaylandConnection::Healthy() const { return display_ != nullptr && wl_display_get_error(display_) == 0; }

bool WaylandConnection::Flush(std::chrono::milliseconds within)
{
    const auto deadline = Clock::now() + within;
    while (wl_display_flush(display_) < 0) {
        // EAGAIN means the socket is full, worth waiting for room; other errors end the attempt.
        if (errno != EAGAIN)
            return false;
        pollfd socket {wl_display_get_fd(display_), POLLOUT, 0};
        if (poll(&socket, 1, MillisecondsLeft(deadline)) <= 0)
            return false;
    }
    return true;
}

// Sends a sync request and dispatches until its callback sets `done`. The deadline covers the
// whole loop, so time spent flushing is taken from the time left for reading.
bool WaylandConnection::Roundtrip(std::chrono::milliseconds within)
{
    const auto deadline = Clock::now() + within;
    bool done = false;
    wl_callback* callback = wl_display_sync(display_);
    static const wl_callback_listener listener = {&OnSyncDone};
    wl_callback_add_listener(callback, &listener, &done);
    bool ok = true;
    while (!done && ok) {
        if (wl_display_dispatch_pending(display_) < 0 || !Flush(std::chrono::milliseconds(MillisecondsLeft(deadline)))) {
            ok = false;
            break;
        }
        // The dispatch above may have brought the answer; polling now could wait for events that
        // never come.
        if (done)
            break;
        if (wl_display_prepare_read(display_) != 0)
            continue; // events were queued meanwhile: dispatch them first
        pollfd socket {wl_display_get_fd(display_), POLLIN, 0};
        const int ready = poll(&socket, 1, MillisecondsLeft(deadline));
        if (ready > 0) {
            // Reading only queues the events; the dispatch at the top of the next turn runs their
            // handlers.
            ok = wl_display_read_events(display_) == 0;
        } else {
            // A successful prepare_read must be followed by a read or a cancel, or other readers
            // of this display would block.
            wl_display_cancel_read(display_);
            ok = false;
        }
    }
    if (ok)
        ok = wl_display_dispatch_pending(display_) >= 0;
    // Destroyed on failure too: a late answer would otherwise write to `done` after this stack
    // frame is gone.
    wl_callback_destroy(callback);
    return ok && done;
}

bool WaylandConnection::DispatchArrived()
{
    if (wl_display_dispatch_pending(display_) < 0)
        return false;
    wl_display_flush(display_);
    while (wl_display_prepare_read(display_) != 0)
        if (wl_display_dispatch_pending(display_) < 0)
            return false;
    pollfd socket {wl_display_get_fd(display_), POLLIN, 0};
    // A timeout of 0 only asks whether bytes are there.
    if (poll(&socket, 1, 0) > 0) {
        if (wl_display_read_events(display_) < 0)
            return false;
    } else {
        wl_display_cancel_read(display_);
    }
    return wl_display_dispatch_pending(display_) >= 0;
}

void WaylandConnection::FollowSeatKeymap()
{
    // Remembered even when no keyboard exists yet, so that OnCapabilities can call this again once
    // one appears. Repeated calls keep the existing keyboard.
    followKeymap_ = true;
    // Asking a seat that never had a keyboard for one is a protocol error
    // that closes the connection: only once the seat says it has one.
    if (keyboard_ == nullptr && seat_ != nullptr && seatHasKeyboard_) {
        keyboard_ = wl_seat_get_keyboard(seat_);
        static const wl_keyboard_listener listener = {&OnKeymap,    &OnEnter, &OnLeave, &OnKey, &OnModifiers,
                                                      &OnRepeatInfo};
        wl_keyboard_add_listener(keyboard_, &listener, this);
    }
}

void WaylandConnection::OnCapabilities(void* data, wl_seat*, std::uint32_t capabilities)
{
    auto* self = static_cast<WaylandConnection*>(data);
    self->seatHasKeyboard_ = (capabilities & WL_SEAT_CAPABILITY_KEYBOARD) != 0;
    // The keyboard object goes with the capability, while the last user keymap is kept. When the
    // capability returns, a new object is made below.
    if (!self->seatHasKeyboard_ && self->keyboard_ != nullptr) {
        wl_keyboard_destroy(self->keyboard_);
        self->keyboard_ = nullptr;
    }
    if (self->followKeymap_)
        self->FollowSeatKeymap();
}

void WaylandConnection::OnKeymap(void* data, wl_keyboard*, std::uint32_t format, int fd, std::uint32_t size)
{
    auto* self = static_cast<WaylandConnection*>(data);
    // The size counts the terminating NUL, so 1 would be an empty text.
    if (format == WL_KEYBOARD_KEYMAP_FORMAT_XKB_V1 && size > 1) {
        void* map = mmap(nullptr, size, PROT_READ, MAP_PRIVATE, fd, 0);
        if (map != MAP_FAILED) {
            // Copied before the unmapping, and bounded by `size` in case no NUL ends the text.
            std::string text(static_cast<const char*>(map), strnlen(static_cast<const char*>(map), size));
            munmap(map, size);
            // While we type, the seat hands our own keymaps back: not the user's.
            if (!IsTextKeymap(text))
                self->userKeymap_ = std::move(text);
        }
    }
    // The descriptor is ours to close on every path, ignored formats and failed mappings included.
    close(fd);
}

} // namespace glypher::shell::wayland
