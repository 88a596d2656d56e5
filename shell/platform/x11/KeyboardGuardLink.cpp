/*
 * Starts a helper process with one end of a socket pair as its stdin and sends it newline-ended
 * text commands through the other end. Start hands the kept end to the object it returns, and from
 * then on the commands go through Send, which loops until the text is written or a write fails.
 * The first failed write closes the socket for good, and later commands then do nothing.
 */
#include "platform/x11/KeyboardGuardLink.hpp"

#include <fcntl.h>
#include <signal.h>
#include <spawn.h>
#include <sys/socket.h>
#include <unistd.h>

#include <cerrno>

extern char** environ;

namespace glypher::shell::x11 {

std::unique_ptr<KeyboardGuardLink> KeyboardGuardLink::Start(const std::string& program, const std::string& displayName)
{
    if (program.empty())
        return nullptr;
    int fds[2] {-1, -1};
    // Close-on-exec on both ends leaves the child only its copy on stdin. Had it our end too, it
    // would not see end of input when we go.
    if (::socketpair(AF_UNIX, SOCK_STREAM | SOCK_CLOEXEC, 0, fds) != 0)
        return nullptr;
    posix_spawn_file_actions_t actions;
    posix_spawn_file_actions_init(&actions);
    posix_spawn_file_actions_adddup2(&actions, fds[1], STDIN_FILENO);
    // Its own session: the end of ours (a hang-up, a signal to our group)
    // must not reach it; default signal handling whatever we changed.
    posix_spawnattr_t attributes;
    posix_spawnattr_init(&attributes);
    sigset_t none;
    sigemptyset(&none);
    sigset_t defaults;
    sigemptyset(&defaults);
    for (const int signal : {SIGPIPE, SIGHUP, SIGINT, SIGTERM})
        sigaddset(&defaults, signal);
    posix_spawnattr_setsigmask(&attributes, &none);
    posix_spawnattr_setsigdefault(&attributes, &defaults);
    posix_spawnattr_setflags(&attributes, POSIX_SPAWN_SETSID | POSIX_SPAWN_SETSIGMASK | POSIX_SPAWN_SETSIGDEF);
    std::string path = program;
    std::string display = displayName;
    std::vector<char*> argv {path.data()};
    if (!display.empty())
        argv.push_back(display.data());
    argv.push_back(nullptr);
    pid_t pid = 0;
    // The result is the error number itself, not -1 with errno, and PATH is not searched.
    const int spawned = ::posix_spawn(&pid, path.c_str(), &actions, &attributes, argv.data(), environ);
    posix_spawn_file_actions_destroy(&actions);
    posix_spawnattr_destroy(&attributes);
    ::close(fds[1]);
    if (spawned != 0) {
        ::close(fds[0]);
        return nullptr;
    }
    // Nobody waits for it: it lives on after us when it must repair.
    return std::unique_ptr<KeyboardGuardLink>(new KeyboardGuardLink(fds[0]));
}

KeyboardGuardLink::~KeyboardGuardLink()
{
    if (socket_ >= 0)
        ::close(socket_);
}

void KeyboardGuardLink::SessionKeys(const std::vector<unsigned>& keycodes, unsigned liftedLocks)
{
    // Keycodes 38 and 50 with liftedLocks 2 give "keys 38 50", then "locks 2" on its own line; no
    // keycodes give a bare "keys".
    std::string line = "keys";
    for (const unsigned code : keycodes)
        line += ' ' + std::to_string(code);
    Send(line + "\nlocks " + std::to_string(liftedLocks) + '\n');
}

void KeyboardGuardLink::Send(const std::string& line)
{
    std::size_t sent = 0;
    while (socket_ >= 0 && sent < line.size()) {
        // A guard that has gone must not end us with SIGPIPE.
        const ssize_t n = ::send(socket_, line.data() + sent, line.size() - sent, MSG_NOSIGNAL);
        if (n < 0 && errno == EINTR)
            continue;
        if (n <= 0) {
            ::close(socket_);
            // Keeps the destructor from closing the same descriptor twice.
            socket_ = -1;
            return;
        }
        sent += static_cast<std::size_t>(n);
    }
}

} // namespace glypher::shell::x11
