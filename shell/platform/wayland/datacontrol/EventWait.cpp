/*
 * Waits once for the Wayland connection and other descriptors together, following libwayland's
 * order: prepare the read, flush, poll, then read or cancel. Each path that prepared a read must
 * end it, or other readers of the display would block.
 */
#include "platform/wayland/datacontrol/EventWait.hpp"

#include <wayland-client.h>

#include <cerrno>

namespace glypher::shell::wayland {

Waited AwaitEvents(wl_display* display, std::vector<pollfd>& fds, int timeoutMs)
{
    if (fds.empty())
        fds.push_back({-1, 0, 0});
    // poll skips an entry with descriptor -1.
    fds.front() = {-1, 0, 0};
    if (display != nullptr) {
        if (wl_display_prepare_read(display) != 0)
            return Waited::Queued;
        short events = POLLIN;
        if (wl_display_flush(display) < 0) {
            if (errno != EAGAIN) {
                wl_display_cancel_read(display);
                return Waited::Lost;
            }
            // The socket is full: poll also wakes when there is room, and the next call flushes
            // the rest.
            events |= POLLOUT;
        }
        fds.front() = {wl_display_get_fd(display), events, 0};
    }
    const int ready = ::poll(fds.data(), fds.size(), timeoutMs);
    if (ready < 0) {
        // Saved first, since cancelling the read may change errno.
        const bool interrupted = errno == EINTR;
        if (display != nullptr)
            wl_display_cancel_read(display);
        return interrupted ? Waited::Ready : Waited::Failed;
    }
    if (display == nullptr)
        return Waited::Ready;
    const short got = fds.front().revents;
    if ((got & POLLIN) != 0) {
        if (wl_display_read_events(display) < 0)
            return Waited::Lost;
    } else {
        wl_display_cancel_read(display);
    }
    if ((got & (POLLERR | POLLHUP | POLLNVAL)) != 0 && (got & POLLIN) == 0)
        return Waited::Lost;
    return Waited::Ready;
}

} // namespace glypher::shell::wayland
