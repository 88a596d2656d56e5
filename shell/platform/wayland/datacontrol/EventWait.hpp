// One wait of a Wayland client's own loop: on its connection and on other
// descriptors at once (pipes being written, a wake-up), bounded in time.
// Reads the events that arrived but leaves their dispatching to the caller.
#pragma once

#include <poll.h>

#include <vector>

struct wl_display;

namespace glypher::shell::wayland {

enum class Waited {
    Ready,  // see the revents of fds[1...]; events read are queued
    Queued, // events were queued already: dispatch them, then wait again
    Lost,   // the connection broke or the compositor went away
    Failed, // poll itself failed
};

// Flushes what was written (waiting for room when the socket is full), then
// polls fds, whose first entry is set here for the connection; with no
// display (a connection lost already) only the others are polled.
// timeoutMs -1 waits without a limit.
Waited AwaitEvents(wl_display* display, std::vector<pollfd>& fds, int timeoutMs);

} // namespace glypher::shell::wayland
