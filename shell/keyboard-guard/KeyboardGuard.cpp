// glypher-keyboard-guard: puts the keyboard back when the tool's typist dies
// without doing it itself (kill -9, a crash). Started by the typist with an
// argument list (optionally the X display as its one argument); reads lines
// on stdin that say which spare keycodes the typist bound and what they held
// before, and which keys and locks a typing session touches (the lines are
// described in platform/x11/SpareKeys.hpp). "done" ends it quietly. When
// stdin closes without it, the guard releases the session's keys still down,
// locks the lifted locks again and, in its own typing turn, gives back the
// keycodes that still hold the typist's keysyms, then ends. It never touches
// a keycode that someone else has changed since, and reads or writes no file.
#include <X11/XKBlib.h>
#include <X11/Xlib.h>
#include <X11/extensions/XTest.h>
#include <poll.h>
#include <unistd.h>

#include <cerrno>
#include <chrono>
#include <set>
#include <sstream>
#include <string>
#include <thread>

#include "platform/x11/SpareKeys.hpp"

namespace {

using namespace glypher::shell::x11;

// How long the guard waits for another typist to finish before it gives
// the keys back anyway: a lost turn is better than a damaged map.
constexpr std::chrono::seconds TurnWait {10};
// Clients still reading the dead typist's last keys look them up on its map:
// a lagging one may be up to 100 ms behind them (the typist paces its keys
// so), and then needs the usual 150 ms.
constexpr std::chrono::milliseconds SettleTime {250};

struct Watched {
    BoundSpares spares;
    std::set<unsigned> keys; // of the session under way
    unsigned lockedAgain = 0; // locks lifted for the session under way
    bool done = false;
};

void Apply(const std::string& line, Watched& watched)
{
    std::istringstream in(line);
    std::string word;
    in >> word;
    if (word == "bind") {
        if (auto bound = ParseBindLine(line))
            watched.spares[bound->first] = bound->second;
    } else if (word == "free") {
        unsigned code = 0;
        if (in >> code)
            watched.spares.erase(code);
    } else if (word == "keys") {
        watched.keys.clear();
        for (unsigned code = 0; in >> code;)
            if (code < 256)
                watched.keys.insert(code);
    } else if (word == "locks") {
        in >> watched.lockedAgain;
    } else if (word == "idle") {
        watched.keys.clear();
        watched.lockedAgain = 0;
    } else if (word == "done") {
        watched.done = true;
    }
}

void Repair(Display* display, Watched& watched)
{
    // Keys first: a Shift left down would spoil everything typed afterwards.
    char down[32] {};
    XQueryKeymap(display, down);
    for (const unsigned code : watched.keys)
        if (down[code / 8] & (1 << (code % 8)))
            XTestFakeKeyEvent(display, code, False, CurrentTime);
    if (watched.lockedAgain != 0)
        XkbLockModifiers(display, XkbUseCoreKbd, watched.lockedAgain, watched.lockedAgain);
    XSync(display, False);
    if (watched.spares.empty())
        return;
    std::this_thread::sleep_for(SettleTime);
    // Another typist may be typing with the same map: wait for its turn to end.
    TypingTurn turn(display);
    const auto deadline = std::chrono::steady_clock::now() + TurnWait;
    while (!turn.TryTake() && std::chrono::steady_clock::now() < deadline)
        std::this_thread::sleep_for(std::chrono::milliseconds(5));
    GiveSparesBack(display, watched.spares);
    turn.GiveBack();
    XSync(display, False);
}

} // namespace

int main(int argc, char** argv)
{
    Display* display = XOpenDisplay(argc > 1 ? argv[1] : nullptr);
    if (display == nullptr)
        return 1;
    int event = 0, error = 0, major = 0, minor = 0;
    if (!XTestQueryExtension(display, &event, &error, &major, &minor))
        return 1;
    Watched watched;
    std::string pending;
    char buffer[4096];
    for (;;) {
        // The X connection is watched too: a server that goes away ends us.
        pollfd fds[2] = {{STDIN_FILENO, POLLIN, 0}, {ConnectionNumber(display), POLLIN, 0}};
        if (::poll(fds, 2, -1) < 0) {
            if (errno == EINTR)
                continue;
            break;
        }
        if (fds[1].revents != 0) {
            while (XPending(display) > 0) { // an I/O error here exits
                XEvent ignored;
                XNextEvent(display, &ignored);
            }
        }
        if (fds[0].revents == 0)
            continue;
        const ssize_t got = ::read(STDIN_FILENO, buffer, sizeof buffer);
        if (got < 0 && errno == EINTR)
            continue;
        if (got <= 0)
            break;
        pending.append(buffer, static_cast<std::size_t>(got));
        for (std::size_t end; (end = pending.find('\n')) != std::string::npos;) {
            Apply(pending.substr(0, end), watched);
            pending.erase(0, end + 1);
        }
    }
    if (!watched.done)
        Repair(display, watched);
    XCloseDisplay(display);
    return 0;
}
