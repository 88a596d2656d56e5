/*
 * Spawns a helper program, feeds it a text over one pipe and waits on a second one for its
 * one-byte verdict. StartClipboardKeeper holds both pipes for the length of the call, and the
 * child sees their far ends as its stdin and stdout. The order matters: spawn, drop the child's
 * ends here, write the text, close the writing end, then read the report.
 */
#include "platform/x11/ClipboardKeeperClient.hpp"

#include <fcntl.h>
#include <poll.h>
#include <signal.h>
#include <spawn.h>
#include <unistd.h>

#include <cerrno>

extern char** environ;

namespace glypher::shell {

namespace {

class Pipe {
public:
    Pipe()
    {
        // Close-on-exec keeps these descriptors out of the child, which gets only the dup2 copies.
        // An inherited copy of the text's writing end would keep stdin from ever reaching its end.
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
        // Marked closed, so the destructor does not close a number that may belong to another file
        // by then.
        fd = -1;
    }
    int fds_[2] {-1, -1};
};

bool WriteAll(int fd, std::string_view data)
{
    while (!data.empty()) {
        const ssize_t written = ::write(fd, data.data(), data.size());
        if (written < 0) {
            if (errno == EINTR)
                continue;
            return false;
        }
        // A write may take only part: after 65536 of 100000 bytes, the loop goes on with the
        // remaining 34464.
        data.remove_prefix(static_cast<std::size_t>(written));
    }
    return true;
}

// Waits for the keeper's one-byte report: '1' means it owns CLIPBOARD.
bool AwaitReport(int fd, std::chrono::milliseconds wait)
{
    const auto deadline = std::chrono::steady_clock::now() + wait;
    for (;;) {
        // Worked out anew on each round, so a signal does not extend the wait: interrupted 200 ms
        // into 500, poll gets no more than 300.
        const auto left = std::chrono::duration_cast<std::chrono::milliseconds>(deadline - std::chrono::steady_clock::now());
        if (left.count() < 0)
            return false;
        pollfd report {fd, POLLIN, 0};
        const int ready = ::poll(&report, 1, static_cast<int>(left.count()));
        if (ready < 0 && errno == EINTR)
            continue;
        if (ready <= 0)
            return false;
        char byte = 0;
        const ssize_t got = ::read(fd, &byte, 1);
        if (got < 0 && errno == EINTR)
            continue;
        // A keeper that exits without reporting closes the pipe: read gives 0, which is a failure
        // at once, not after the full wait.
        return got == 1 && byte == '1';
    }
}

} // namespace

bool StartClipboardKeeper(const std::string& keeperProgram, std::string_view utf8Text, std::chrono::milliseconds wait)
{
    Pipe text;
    Pipe report;
    if (!text.Ok() || !report.Ok())
        return false;

    posix_spawn_file_actions_t actions;
    posix_spawn_file_actions_init(&actions);
    posix_spawn_file_actions_adddup2(&actions, text.Read(), STDIN_FILENO);
    posix_spawn_file_actions_adddup2(&actions, report.Write(), STDOUT_FILENO);

    // Its own session, so that the end of ours (or a hang-up) does not reach it,
    // and default signal handling whatever this process has changed.
    posix_spawnattr_t attributes;
    posix_spawnattr_init(&attributes);
    sigset_t none;
    sigemptyset(&none);
    sigset_t defaults;
    sigemptyset(&defaults);
    sigaddset(&defaults, SIGPIPE);
    sigaddset(&defaults, SIGHUP);
    sigaddset(&defaults, SIGINT);
    sigaddset(&defaults, SIGTERM);
    posix_spawnattr_setsigmask(&attributes, &none);
    posix_spawnattr_setsigdefault(&attributes, &defaults);
    posix_spawnattr_setflags(&attributes, POSIX_SPAWN_SETSID | POSIX_SPAWN_SETSIGMASK | POSIX_SPAWN_SETSIGDEF);

    std::string program = keeperProgram;
    char* argv[] = {program.data(), nullptr};
    pid_t pid = 0;
    const int spawned = ::posix_spawn(&pid, program.c_str(), &actions, &attributes, argv, environ);
    posix_spawn_file_actions_destroy(&actions);
    posix_spawnattr_destroy(&attributes);
    // With our copies of the child's ends gone, a dead keeper shows as a write error on one pipe
    // and as end of file on the other.
    text.CloseRead();
    report.CloseWrite();
    if (spawned != 0)
        return false;

    // A keeper that died early must not kill us with SIGPIPE; we end soon anyway.
    ::signal(SIGPIPE, SIG_IGN);
    const bool sent = WriteAll(text.Write(), utf8Text);
    // Ends the keeper's stdin. Were it still open during the wait below, a keeper reading to the
    // end would never get to report.
    text.CloseWrite();
    return sent && AwaitReport(report.Read(), wait);
}

} // namespace glypher::shell
