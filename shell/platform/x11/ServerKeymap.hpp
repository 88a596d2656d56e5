// The server's keyboard map as the typing thread sees it for one session: a
// snapshot of which keysyms sit where (KeyboardSnapshot), the modifier keys
// that reach Shift and AltGr levels, the binding of spare keycodes in one XKB
// map change, and whether someone else has changed the map since it was read.
// The spares it binds are recorded in a BoundSpares that outlives it; giving
// them back is GiveSparesBack's. Does not press any key itself.
#pragma once

#include <X11/XKBlib.h>
#include <X11/Xlib.h>

#include <functional>
#include <vector>

#include "platform/x11/KeystrokePlan.hpp"
#include "platform/x11/SpareKeys.hpp"

namespace glypher::shell::x11 {

enum class BindOutcome { Bound, Refused, ChangedMeanwhile };

class ServerKeymap {
public:
    // Reads the map and state of the core keyboard; Valid() says whether that
    // worked. Spares of `ours` that no longer hold our keysyms are forgotten.
    ServerKeymap(Display* display, BoundSpares& ours);
    ~ServerKeymap();
    ServerKeymap(const ServerKeymap&) = delete;
    ServerKeymap& operator=(const ServerKeymap&) = delete;

    bool Valid() const { return original_ != nullptr && working_ != nullptr; }

    // Computed for the active group and with the locks in `keptLocks` active.
    // With `oursAsSpare`, the spares we hold count as free (and their keysyms
    // as not on the map): the view for binding them anew.
    KeyboardSnapshot Snapshot(unsigned keptLocks, bool oursAsSpare = false) const;

    unsigned ShiftKeycode() const { return shiftKeycode_; }
    unsigned Level3Keycode() const { return level3Keycode_; }
    // The real modifiers that Shift/AltGr (our StrokeModifier bits) amount to.
    unsigned RealModifiers(unsigned strokeModifiers) const;
    // Every key that sets, latches or locks a modifier or a group.
    const std::vector<unsigned>& ModifierKeycodes() const { return modifierKeycodes_; }

    // One map change, under a server grab: these spares get their keysyms;
    // with `replaceOurs`, the other spares we hold go back to empty. Nothing
    // is changed when the map is no longer as read plus our own changes.
    // `announce` hears of every binding before the server does.
    BindOutcome Bind(const std::vector<Binding>& bindings, bool replaceOurs,
                     const std::function<void(unsigned keycode, const BoundSpare& spare)>& announce);
    // Takes the map-change notices that have come in; true when the map is
    // no longer as read plus our own bindings, or another group (layout) of
    // it is active now (the client must select group state notices).
    bool MapChangedByOthers();

private:
    BoundSpare SpareFor(const Binding& binding, XkbDescPtr fresh) const;
    void DrainMapNotices(bool& seen);
    int EffectiveGroup(unsigned keycode) const;
    bool IsModifierKey(unsigned keycode) const;
    void FindFourLevelType();

    Display* display_;
    XkbDescPtr original_ = nullptr; // as read, never modified
    XkbDescPtr working_ = nullptr; // what the server holds: as read, with our bindings
    int group_ = 0;
    bool groupChanged_ = false;
    unsigned shiftKeycode_ = 0;
    unsigned level3Keycode_ = 0;
    unsigned level3Mask_ = 0;
    int fourLevelType_ = -1; // index of a usable FOUR_LEVEL type
    std::vector<unsigned> modifierKeycodes_;
    BoundSpares& ours_;
    int xkbEventBase_ = -1;
};

} // namespace glypher::shell::x11
