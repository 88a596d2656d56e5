// The server's keyboard map as the typing thread sees it: a snapshot of which
// keysyms sit where (KeyboardSnapshot), the modifier keys that reach Shift and
// AltGr levels, and the binding of spare keycodes in one XKB map change with
// exact restoration of the keys it touched. Does not press any key itself.
#pragma once

#include <X11/XKBlib.h>
#include <X11/Xlib.h>

#include <vector>

#include "platform/x11/KeystrokePlan.hpp"

namespace glypher::shell::x11 {

class ServerKeymap {
public:
    // Reads the map and state of the core keyboard; Valid() says whether that worked.
    explicit ServerKeymap(Display* display);
    ~ServerKeymap();
    ServerKeymap(const ServerKeymap&) = delete;
    ServerKeymap& operator=(const ServerKeymap&) = delete;

    bool Valid() const { return original_ != nullptr && working_ != nullptr; }

    // Computed for the active group and with the locks in `keptLocks` active.
    KeyboardSnapshot Snapshot(unsigned keptLocks) const;

    unsigned ShiftKeycode() const { return shiftKeycode_; }
    unsigned Level3Keycode() const { return level3Keycode_; }
    // The real modifiers that Shift/AltGr (our StrokeModifier bits) amount to.
    unsigned RealModifiers(unsigned strokeModifiers) const;
    // Every key that sets, latches or locks a modifier or a group.
    const std::vector<unsigned>& ModifierKeycodes() const { return modifierKeycodes_; }

    // One map change: these spares get their keysyms, spares of an earlier
    // batch lose theirs. False when the server refused it.
    bool Bind(const std::vector<Binding>& bindings);
    // Puts every key touched by Bind back as it was read. No-op without Bind.
    bool Restore();

private:
    bool SendRange(XkbDescPtr desc, unsigned first, unsigned last);
    int EffectiveGroup(unsigned keycode) const;
    bool IsModifierKey(unsigned keycode) const;
    void FindFourLevelType();

    Display* display_;
    XkbDescPtr original_ = nullptr; // as read, never modified
    XkbDescPtr working_ = nullptr; // the same, with the current bindings
    int group_ = 0;
    unsigned shiftKeycode_ = 0;
    unsigned level3Keycode_ = 0;
    unsigned level3Mask_ = 0;
    int fourLevelType_ = -1; // index of a usable FOUR_LEVEL type
    std::vector<unsigned> modifierKeycodes_;
    std::vector<unsigned> bound_;
    unsigned touchedFirst_ = 0;
    unsigned touchedLast_ = 0;
};

} // namespace glypher::shell::x11
