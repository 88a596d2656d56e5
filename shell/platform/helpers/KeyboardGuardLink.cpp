#include "platform/helpers/KeyboardGuardLink.hpp"

#include <fcntl.h>
#include <sys/socket.h>
#include <unistd.h>

#include <cerrno>
#include <optional>

#include "platform/helpers/DetachedSpawn.hpp"

namespace glypher::shell {

std::unique_ptr<KeyboardGuardLink> KeyboardGuardLink::Start(const std::string& program, const std::string& displayName)
{
    if (program.empty())
        return nullptr;
    int fds[2] {-1, -1};
    if (::socketpair(AF_UNIX, SOCK_STREAM | SOCK_CLOEXEC, 0, fds) != 0)
        return nullptr;
    std::vector<std::string> argv {program};
    if (!displayName.empty())
        argv.push_back(displayName);
    const std::optional<pid_t> pid = SpawnDetached(argv, {fds[1], -1});
    ::close(fds[1]);
    if (!pid) {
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
            socket_ = -1;
            return;
        }
        sent += static_cast<std::size_t>(n);
    }
}

} // namespace glypher::shell
