/*
 * Collects the interface names a compositor announces, over a connection opened and closed within
 * one call. Registry events fill the set, and the reply to a sync request sent after the registry
 * request marks its end. The dispatch loop runs both handlers on the calling thread until that
 * reply or the deadline; the query methods then only look names up in the set.
 */
#include "platform/wayland/CompositorGlobals.hpp"

#include <poll.h>
#include <wayland-client.h>

#include <algorithm>
#include <cerrno>

namespace glypher::shell::wayland {

namespace {

using Clock = std::chrono::steady_clock;

void OnGlobal(void* data, wl_registry*, std::uint32_t, const char* interface, std::uint32_t)
{
    static_cast<CompositorGlobals*>(data)->interfaces.insert(interface);
}
void OnGlobalRemove(void*, wl_registry*, std::uint32_t) {}
void OnDone(void* data, wl_callback*, std::uint32_t) { *static_cast<bool*>(data) = true; }

// Dispatches until `done`, at the latest until `deadline`.
bool DispatchUntil(wl_display* display, const bool& done, Clock::time_point deadline)
{
    while (!done) {
        if (wl_display_dispatch_pending(display) < 0)
            return false;
        if (done)
            break;
        // Fails while events are still queued: go round and dispatch them first. Once it succeeds,
        // it must be followed by a read or a cancel, as on each exit below.
        if (wl_display_prepare_read(display) != 0)
            continue;
        if (wl_display_flush(display) < 0 && errno != EAGAIN) {
            wl_display_cancel_read(display);
            return false;
        }
        const auto left = std::chrono::duration_cast<std::chrono::milliseconds>(deadline - Clock::now()).count();
        pollfd ready {wl_display_get_fd(display), POLLIN, 0};
        // Less than a whole millisecond left counts as none: 0.6 ms truncates to 0, so poll is
        // skipped and the wait ends.
        const int got = left > 0 ? ::poll(&ready, 1, static_cast<int>(left)) : 0;
        if (got <= 0) {
            wl_display_cancel_read(display);
            if (got < 0 && errno == EINTR)
                continue;
            return false;
        }
        if (wl_display_read_events(display) < 0)
            return false;
    }
    return true;
}

} // namespace

bool CompositorGlobals::DecoratesNativeWindows() const
{
    return Offers("zxdg_decoration_manager_v1") || Offers("org_kde_kwin_server_decoration_manager");
}

bool CompositorGlobals::OffersClipboardControl() const { return Offers("zwlr_data_control_manager_v1"); }

CompositorGlobals ReadCompositorGlobals(std::chrono::milliseconds wait)
{
    CompositorGlobals globals;
    wl_display* display = wl_display_connect(nullptr);
    if (display == nullptr)
        return globals;
    const auto deadline = Clock::now() + wait;
    wl_registry* registry = wl_display_get_registry(display);
    static const wl_registry_listener registryListener {&OnGlobal, &OnGlobalRemove};
    wl_registry_add_listener(registry, &registryListener, &globals);
    bool done = false;
    // The compositor handles requests in order, so this reply arrives after the globals that exist
    // now.
    wl_callback* sync = wl_display_sync(display);
    static const wl_callback_listener syncListener {&OnDone};
    wl_callback_add_listener(sync, &syncListener, &done);
    globals.answered = DispatchUntil(display, done, deadline);
    // A partial list could pass for a full one, and a global not yet announced for one not
    // offered.
    if (!globals.answered)
        globals.interfaces.clear();
    wl_callback_destroy(sync);
    wl_registry_destroy(registry);
    wl_display_disconnect(display);
    return globals;
}

} // namespace glypher::shell::wayland
