/*
 * Holds an exclusive flock on one file per Wayland display, so that processes sharing it take
 * turns. The constructor opens the file, Take polls for the lock, Release or the destructor gives
 * it up.
 */
#include "platform/wayland/SessionTypingLock.hpp"

#include <fcntl.h>
#include <sys/file.h>
#include <unistd.h>

#include <cstdlib>
#include <thread>

namespace glypher::shell::wayland {

namespace {

std::string SessionLockPath()
{
    const char* runtime = std::getenv("XDG_RUNTIME_DIR");
    if (runtime == nullptr || *runtime == '\0')
        return {};
    const char* display = std::getenv("WAYLAND_DISPLAY");
    std::string name = display != nullptr && *display != '\0' ? display : "wayland-0";
    // A display named by a path keeps only its last part.
    name = name.substr(name.find_last_of('/') + 1);
    // /run/user/1000/wayland-1 ends as glypher-typing-wayland-1.lock; without a slash, npos + 1
    // wraps to 0 and keeps the whole name.
    return std::string(runtime) + "/glypher-typing-" + name + ".lock";
}

} // namespace

SessionTypingLock::SessionTypingLock(std::string path)
{
    if (path.empty())
        path = SessionLockPath();
    if (!path.empty())
        fd_ = open(path.c_str(), O_RDWR | O_CREAT | O_CLOEXEC | O_NOFOLLOW, 0600);
}

SessionTypingLock::~SessionTypingLock()
{
    Release();
    if (fd_ >= 0)
        close(fd_);
}

bool SessionTypingLock::Take(std::chrono::milliseconds wait, const std::atomic<bool>& abort)
{
    // With no file open this reports success without a lock; held_ stays false, so Release does
    // nothing.
    if (fd_ < 0 || held_)
        return true;
    const auto deadline = std::chrono::steady_clock::now() + wait;
    // Tried before the deadline check, so a zero wait still gets one attempt.
    while (flock(fd_, LOCK_EX | LOCK_NB) != 0) {
        if (abort || std::chrono::steady_clock::now() >= deadline)
            return false;
        std::this_thread::sleep_for(std::chrono::milliseconds(5));
    }
    held_ = true;
    return true;
}

void SessionTypingLock::Release()
{
    if (!held_)
        return;
    flock(fd_, LOCK_UN);
    held_ = false;
}

} // namespace glypher::shell::wayland
