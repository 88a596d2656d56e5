#include "platform/x11/SpareKeys.hpp"

#include <algorithm>
#include <sstream>

#include "platform/xlib/X11ErrorTrap.hpp"

namespace glypher::shell::x11 {

// This decides whether a key may be emptied: group count, type, width and keysyms must all match
// what PutOurs wrote. Any difference means someone else has redefined the key.
bool HoldsOurs(XkbDescPtr xkb, unsigned keycode, const BoundSpare& spare)
{
    if (xkb == nullptr || keycode < xkb->min_key_code || keycode > xkb->max_key_code)
        return false;
    const XkbSymMapRec& map = xkb->map->key_sym_map[keycode];
    if (XkbKeyNumGroups(xkb, keycode) != 1 || map.kt_index[0] != spare.type || map.width != spare.width)
        return false;
    const KeySym* syms = XkbKeySymsPtr(xkb, keycode);
    for (unsigned level = 0; level < spare.width && level < 4; ++level)
        if (syms[level] != spare.syms[level])
            return false;
    return true;
}

bool PutOurs(XkbDescPtr xkb, unsigned keycode, const BoundSpare& spare)
{
    // Room first, while the key still counts as empty; then its layout.
    KeySym* syms = XkbResizeKeySyms(xkb, static_cast<int>(keycode), spare.width);
    // Nothing in the key's layout has been altered yet at this point.
    if (syms == nullptr)
        return false;
    XkbSymMapRec& map = xkb->map->key_sym_map[keycode];
    map.kt_index[0] = spare.type;
    // One group that wraps serves every layout: active group 2 becomes 2 % 1 = 0, so the stroke
    // types the same keysym whichever layout is on.
    map.group_info = static_cast<unsigned char>(XkbSetGroupInfo(1, XkbWrapIntoRange, 0));
    map.width = spare.width;
    for (unsigned level = 0; level < spare.width && level < 4; ++level)
        syms[level] = spare.syms[level];
    return true;
}

// Fits only keys that had no keysyms before, as no earlier keysyms are recorded; hence the final
// resize to 0.
void PutBack(XkbDescPtr xkb, unsigned keycode, const BoundSpare& spare)
{
    XkbSymMapRec& map = xkb->map->key_sym_map[keycode];
    std::copy(std::begin(spare.originalTypes), std::end(spare.originalTypes), map.kt_index);
    map.group_info = spare.originalGroupInfo;
    map.width = spare.originalWidth;
    XkbResizeKeySyms(xkb, static_cast<int>(keycode), 0);
}

bool SameKeysyms(XkbDescPtr a, XkbDescPtr b)
{
    if (a == nullptr || b == nullptr || a->min_key_code != b->min_key_code || a->max_key_code != b->max_key_code)
        return false;
    for (unsigned code = a->min_key_code; code <= a->max_key_code; ++code) {
        const XkbSymMapRec& ma = a->map->key_sym_map[code];
        const XkbSymMapRec& mb = b->map->key_sym_map[code];
        const int groups = XkbKeyNumGroups(a, code);
        if (groups != XkbKeyNumGroups(b, code) || ma.group_info != mb.group_info || ma.width != mb.width)
            return false;
        // Only the type entries of existing groups count; the rest may differ without meaning.
        if (!std::equal(ma.kt_index, ma.kt_index + groups, mb.kt_index))
            return false;
        const KeySym* sa = XkbKeySymsPtr(a, code);
        const KeySym* sb = XkbKeySymsPtr(b, code);
        // The second range is long enough because group count and width, whose product is the
        // number of keysyms, were found equal above.
        if (!std::equal(sa, sa + XkbKeyNumSyms(a, code), sb))
            return false;
    }
    return true;
}

bool SendKeysyms(Display* display, XkbDescPtr xkb, unsigned first, unsigned last)
{
    // One request for the whole range: the keys between are sent as they
    // were read, so they stay exactly as they are.
    XkbMapChangesRec changes {};
    changes.changed = XkbKeySymsMask;
    changes.first_key_sym = static_cast<KeyCode>(first);
    changes.num_key_syms = static_cast<unsigned char>(last - first + 1);
    xlib::X11ErrorTrap trap(display);
    const Bool sent = XkbChangeMap(display, xkb, &changes);
    return sent && !trap.SyncAndTakeError();
}

bool GiveSparesBack(Display* display, BoundSpares& spares)
{
    if (spares.empty())
        return true;
    // The grab keeps the map from changing between the HoldsOurs check and the write, which would
    // otherwise overwrite another client's change.
    XGrabServer(display);
    XkbDescPtr fresh = XkbGetMap(display, SpareMapParts, XkbUseCoreKbd);
    bool ok = fresh != nullptr;
    unsigned first = 255;
    unsigned last = 0;
    for (const auto& [code, spare] : spares) {
        if (!ok || !HoldsOurs(fresh, code, spare))
            continue;
        PutBack(fresh, code, spare);
        first = std::min(first, code);
        last = std::max(last, code);
    }
    // If no key holds our keysyms any more, nothing is sent and that counts as success.
    if (ok && first <= last)
        ok = SendKeysyms(display, fresh, first, last);
    XUngrabServer(display);
    XFlush(display);
    if (fresh != nullptr)
        XkbFreeKeyboard(fresh, 0, True);
    // Forgotten on failure too, so the return value is the only sign of it and a second call does
    // nothing.
    spares.clear();
    return ok;
}

// The order must match the indexes in ParseBindLine. Keycode 97 with ntilde and Ntilde, formerly
// all zero, gives "bind 97 2 2 241 209 0 0 0 0 0 0 0 0". The casts make the byte fields print as
// numbers, not characters.
std::string BindLine(unsigned keycode, const BoundSpare& spare)
{
    std::ostringstream line;
    line << "bind " << keycode << ' ' << unsigned(spare.type) << ' ' << unsigned(spare.width);
    for (const std::uint32_t sym : spare.syms)
        line << ' ' << sym;
    for (const unsigned char type : spare.originalTypes)
        line << ' ' << unsigned(type);
    line << ' ' << unsigned(spare.originalGroupInfo) << ' ' << unsigned(spare.originalWidth) << '\n';
    return line.str();
}

std::optional<std::pair<unsigned, BoundSpare>> ParseBindLine(const std::string& line)
{
    std::istringstream in(line);
    std::string word;
    unsigned code = 0;
    // Type, width, four keysyms, four original types, original group info and original width, in
    // that order.
    unsigned values[12] {};
    if (!(in >> word) || word != "bind" || !(in >> code))
        return std::nullopt;
    for (unsigned& value : values)
        if (!(in >> value))
            return std::nullopt;
    BoundSpare spare;
    spare.type = static_cast<unsigned char>(values[0]);
    // Capped because syms has room for four.
    spare.width = static_cast<unsigned char>(std::min(values[1], 4u));
    for (int i = 0; i < 4; ++i) {
        spare.syms[i] = values[2 + i];
        spare.originalTypes[i] = static_cast<unsigned char>(values[6 + i]);
    }
    spare.originalGroupInfo = static_cast<unsigned char>(values[10]);
    spare.originalWidth = static_cast<unsigned char>(values[11]);
    // X keycodes run from 8 to 255.
    if (code < 8 || code > 255)
        return std::nullopt;
    return std::pair {code, spare};
}

// The window is never mapped and exists only to own the selections. The server drops an owner
// whose window is gone, so a process that dies does not keep the turn.
TypingTurn::TypingTurn(Display* display)
    : display_(display)
{
    const Window root = DefaultRootWindow(display_);
    window_ = XCreateSimpleWindow(display_, root, -10, -10, 1, 1, 0, 0, 0);
    selection_ = XInternAtom(display_, "_GLYPHER_TYPING_TURN", False);
    waiting_ = XInternAtom(display_, "_GLYPHER_WAITING_FOR_SPARES", False);
}

TypingTurn::~TypingTurn()
{
    GiveBack();
    SetWaitingForSpares(false);
    if (window_ != None)
        XDestroyWindow(display_, window_);
    XFlush(display_);
}

// Does not wait: false means another window has the turn now, and the caller may try again later.
bool TypingTurn::TryTake()
{
    if (held_)
        return true;
    // Checked and taken with nobody else in between.
    XGrabServer(display_);
    const Window owner = XGetSelectionOwner(display_, selection_);
    if (owner == None)
        XSetSelectionOwner(display_, selection_, window_, CurrentTime);
    XUngrabServer(display_);
    // Asks the server instead of assuming success; this round trip also sends the ungrab.
    held_ = XGetSelectionOwner(display_, selection_) == window_;
    return held_;
}

void TypingTurn::GiveBack()
{
    if (!held_)
        return;
    held_ = false;
    // Checked so that a turn someone else has taken meanwhile is not cleared.
    if (XGetSelectionOwner(display_, selection_) == window_)
        XSetSelectionOwner(display_, selection_, None, CurrentTime);
    XFlush(display_);
}

// Takes the flag from any earlier waiter without asking, so the latest one holds it, and only the
// holder clears it.
void TypingTurn::SetWaitingForSpares(bool waiting)
{
    if (waiting)
        XSetSelectionOwner(display_, waiting_, window_, CurrentTime);
    else if (XGetSelectionOwner(display_, waiting_) == window_)
        XSetSelectionOwner(display_, waiting_, None, CurrentTime);
    XFlush(display_);
}

bool TypingTurn::OthersWaitingForSpares()
{
    const Window owner = XGetSelectionOwner(display_, waiting_);
    return owner != None && owner != window_;
}

} // namespace glypher::shell::x11
