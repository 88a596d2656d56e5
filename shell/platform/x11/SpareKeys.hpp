// The spare keycodes that a typist has bound, what it put there and what they
// held before, and the rule for giving them back: a keycode is put back only
// while it still holds exactly what we put there, so a map that someone else
// has loaded meanwhile (setxkbmap) is never overwritten. Also the lines that
// tell glypher-keyboard-guard about them. Shared by the typist and the guard;
// plain Xlib, no Qt. Does not press keys.
#pragma once

#include <X11/XKBlib.h>
#include <X11/Xlib.h>

#include <cstdint>
#include <map>
#include <optional>
#include <string>

namespace glypher::shell::x11 {

// What one spare keycode holds while it is ours, and its entry as it was read.
struct BoundSpare {
    unsigned char type = 0; // key type index of its one group
    unsigned char width = 0; // levels
    std::uint32_t syms[4] {};
    // The key's own entry before we bound it (an empty key: no group).
    unsigned char originalTypes[XkbNumKbdGroups] {};
    unsigned char originalGroupInfo = 0;
    unsigned char originalWidth = 0;
    friend bool operator==(const BoundSpare&, const BoundSpare&) = default;
};

// By keycode.
using BoundSpares = std::map<unsigned, BoundSpare>;

// The parts of the map the typist reads and changes.
inline constexpr unsigned SpareMapParts = XkbKeyTypesMask | XkbKeySymsMask | XkbModifierMapMask | XkbKeyActionsMask;

// Whether the key holds exactly what we put there.
bool HoldsOurs(XkbDescPtr xkb, unsigned keycode, const BoundSpare& spare);
// Gives the key our keysyms / its original (empty) entry, in `xkb` only.
bool PutOurs(XkbDescPtr xkb, unsigned keycode, const BoundSpare& spare);
void PutBack(XkbDescPtr xkb, unsigned keycode, const BoundSpare& spare);
// Same number of groups, types, widths and keysyms on every key.
bool SameKeysyms(XkbDescPtr a, XkbDescPtr b);

// Sends the keysyms of keys first..last of `xkb` in one request, and waits
// for the server; false when it refused.
bool SendKeysyms(Display* display, XkbDescPtr xkb, unsigned first, unsigned last);

// Under a server grab, so that nobody changes the map in between: reads the
// map afresh and puts back every key of `spares` that still holds ours.
// Afterwards `spares` is empty: a key that no longer holds ours is someone
// else's now. False when the server refused the change.
bool GiveSparesBack(Display* display, BoundSpares& spares);

// Guard lines, one per line, ASCII:
//   bind CODE TYPE WIDTH S1 S2 S3 S4 T1 T2 T3 T4 GROUPINFO ORIGWIDTH
//   free CODE      (the key is back as it was, or no longer ours)
//   keys CODE...   (the keys this session may hold down)
//   locks MASK     (the locks lifted for this session)
//   idle           (no key down, the locks are back)
//   done           (everything is back: nothing to repair)
std::string BindLine(unsigned keycode, const BoundSpare& spare);
// Reads a bind line; nothing when it is not one.
std::optional<std::pair<unsigned, BoundSpare>> ParseBindLine(const std::string& line);

// Typists on one X server take turns: the turn is the ownership of a
// selection named for it, taken only while nobody holds it (checked and
// taken under a server grab). A typist that dies loses it with its window.
class TypingTurn {
public:
    explicit TypingTurn(Display* display);
    ~TypingTurn();
    TypingTurn(const TypingTurn&) = delete;
    TypingTurn& operator=(const TypingTurn&) = delete;

    // True when this client now holds the turn.
    bool TryTake();
    void GiveBack();
    // A typist that waits for free spares says so (a second selection); one
    // that holds spares between its texts gives them back when it sees that.
    void SetWaitingForSpares(bool waiting);
    bool OthersWaitingForSpares();

private:
    Display* display_;
    Window window_ = None;
    Atom selection_ = None;
    Atom waiting_ = None;
    bool held_ = false;
};

} // namespace glypher::shell::x11
