// One typist at a time in the user's desktop session, across processes: an
// advisory lock (flock) on a file in $XDG_RUNTIME_DIR, named for the Wayland
// display, which the system lets go of when its holder ends or dies. Two
// glyphers' texts then never go out at once nor into each other. Without a
// runtime folder there is nothing to share: every take succeeds. Does not
// type, and knows nothing of windows.
#pragma once

#include <atomic>
#include <chrono>
#include <string>

namespace glypher::shell::wayland {

class SessionTypingLock {
public:
    // `path` empty: the file for this session, from $XDG_RUNTIME_DIR and $WAYLAND_DISPLAY.
    explicit SessionTypingLock(std::string path = {});
    ~SessionTypingLock();
    SessionTypingLock(const SessionTypingLock&) = delete;
    SessionTypingLock& operator=(const SessionTypingLock&) = delete;

    // Waits up to `wait` for the turn (polling, so `abort` is seen); true
    // once held. Taking it again while held changes nothing.
    bool Take(std::chrono::milliseconds wait, const std::atomic<bool>& abort);
    void Release();

private:
    int fd_ = -1;
    bool held_ = false;
};

} // namespace glypher::shell::wayland
