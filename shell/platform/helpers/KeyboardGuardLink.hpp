// A typist's side of its keyboard guard (glypher-keyboard-guard on X11,
// glypher-portal-keyboard-guard for KDE's portal): starts the guard detached
// and tells it, line by line over a socket, which spare keycodes we bind and
// which keys and locks a session touches (the portal guard needs only Done).
// Should this process die without saying "done", the guard puts the keyboard
// back. Never blocks on a guard that has gone: its lines are lost.
#pragma once

#include <memory>
#include <string>
#include <vector>

namespace glypher::shell {

class KeyboardGuardLink {
public:
    // Nothing when the guard could not be started.
    static std::unique_ptr<KeyboardGuardLink> Start(const std::string& program, const std::string& displayName);
    // Closes the socket: without Done() first, the guard repairs.
    ~KeyboardGuardLink();
    KeyboardGuardLink(const KeyboardGuardLink&) = delete;
    KeyboardGuardLink& operator=(const KeyboardGuardLink&) = delete;

    // A line made by the X11 keyboard pieces (BindLine): a spare keycode we bound.
    void Bound(const std::string& bindLine) { Send(bindLine); }
    void Freed(unsigned keycode) { Send("free " + std::to_string(keycode) + '\n'); }
    void SessionKeys(const std::vector<unsigned>& keycodes, unsigned liftedLocks);
    void Idle() { Send("idle\n"); }
    // Everything is back as it was found: the guard ends without touching anything.
    void Done() { Send("done\n"); }

private:
    explicit KeyboardGuardLink(int socket) : socket_(socket) {}
    void Send(const std::string& line);

    int socket_ = -1;
};

} // namespace glypher::shell
