#include "platform/helpers/ClipboardKeeperClient.hpp"

#include <fcntl.h>
#include <poll.h>
#include <signal.h>
#include <unistd.h>

#include <algorithm>
#include <cerrno>
#include <optional>
#include <vector>

#include "platform/helpers/DetachedSpawn.hpp"

namespace glypher::shell {

namespace {

class Pipe {
public:
    Pipe()
    {
        if (::pipe2(fds_, O_CLOEXEC) != 0)
            fds_[0] = fds_[1] = -1;
    }
    ~Pipe()
    {
        CloseRead();
        CloseWrite();
    }
    Pipe(const Pipe&) = delete;
    Pipe& operator=(const Pipe&) = delete;

    bool Ok() const { return fds_[0] >= 0; }
    int Read() const { return fds_[0]; }
    int Write() const { return fds_[1]; }
    void CloseRead() { Close(fds_[0]); }
    void CloseWrite() { Close(fds_[1]); }

private:
    static void Close(int& fd)
    {
        if (fd >= 0)
            ::close(fd);
        fd = -1;
    }
    int fds_[2] {-1, -1};
};

using Clock = std::chrono::steady_clock;

// Waits until fd is ready for `events`, at the latest until `deadline`.
bool AwaitReady(int fd, short events, Clock::time_point deadline)
{
    for (;;) {
        const auto left = std::chrono::duration_cast<std::chrono::milliseconds>(deadline - Clock::now());
        if (left.count() < 0)
            return false;
        pollfd ready {fd, events, 0};
        const int got = ::poll(&ready, 1, static_cast<int>(left.count()) + 1);
        if (got < 0 && errno == EINTR)
            continue;
        return got > 0;
    }
}

// The whole text, by the deadline: a keeper that stops reading must not
// hold the closing tool.
bool WriteAll(int fd, std::string_view data, Clock::time_point deadline)
{
    ::fcntl(fd, F_SETFL, ::fcntl(fd, F_GETFL) | O_NONBLOCK);
    // A bigger pipe hands a large text over in fewer wake-ups.
    ::fcntl(fd, F_SETPIPE_SZ, 1 << 20);
    while (!data.empty()) {
        const ssize_t written = ::write(fd, data.data(), data.size());
        if (written < 0) {
            if (errno == EINTR)
                continue;
            if (errno == EAGAIN && AwaitReady(fd, POLLOUT, deadline))
                continue;
            return false;
        }
        data.remove_prefix(static_cast<std::size_t>(written));
    }
    return true;
}

// The keeper's one-byte report (KeeperReport); nothing when it failed or did
// not answer by the deadline.
char AwaitReport(int fd, Clock::time_point deadline)
{
    for (;;) {
        if (!AwaitReady(fd, POLLIN, deadline))
            return 0;
        char byte = 0;
        const ssize_t got = ::read(fd, &byte, 1);
        if (got < 0 && errno == EINTR)
            continue;
        return got == 1 ? byte : 0;
    }
}

} // namespace

KeeperHandOver HandOverToClipboardKeeper(const std::string& keeperProgram, std::string_view utf8Text,
                                         std::chrono::milliseconds wait, KeeperOptions options)
{
    const auto deadline = Clock::now() + wait;
    Pipe text;
    Pipe report;
    if (!text.Ok() || !report.Ok())
        return KeeperHandOver::Failed;

    std::vector<std::string> argv {keeperProgram};
    if (!options.askClipboardManager)
        argv.push_back("--no-manager");
    const std::optional<pid_t> pid = SpawnDetached(argv, {text.Read(), report.Write()});
    text.CloseRead();
    report.CloseWrite();
    if (!pid)
        return KeeperHandOver::Failed;

    // A keeper that died early must not kill us with SIGPIPE; we end soon anyway.
    ::signal(SIGPIPE, SIG_IGN);
    // Even when the write fails, the keeper may have said why (a text too long).
    const bool sent = WriteAll(text.Write(), utf8Text, deadline);
    text.CloseWrite();
    const char answer = AwaitReport(report.Read(), sent ? deadline : std::min(deadline, Clock::now() + std::chrono::milliseconds(100)));
    if (sent && answer == KeeperReport::Kept)
        return KeeperHandOver::Kept;
    if (answer == KeeperReport::TooLong)
        return KeeperHandOver::TooLong;
    // Too slow or stuck: it must not take the clipboard later behind our back.
    // Never reaped by us, its pid cannot have gone to another process.
    ::kill(*pid, SIGKILL);
    return KeeperHandOver::Failed;
}

bool StartClipboardKeeper(const std::string& keeperProgram, std::string_view utf8Text, std::chrono::milliseconds wait)
{
    return HandOverToClipboardKeeper(keeperProgram, utf8Text, wait, KeeperOptions {}) == KeeperHandOver::Kept;
}

} // namespace glypher::shell
