/*
 * Reads the X server's keyboard map, describes it as a KeyboardSnapshot for planning, and binds
 * keysyms to spare keycodes. The constructor takes two copies: original_ is what the modifier
 * keys, types and snapshots are read from, while working_ follows each successful Bind and is the
 * yardstick for changes made by others. The spares bound so far live in ours_, which belongs to
 * the caller and outlasts this object. The active group is fixed at construction, so a later group
 * change makes MapChangedByOthers() report true.
 */
#include "platform/x11/ServerKeymap.hpp"

#include <X11/keysym.h>

#include <algorithm>
#include <bit>
#include <cstring>

#include "platform/xlib/X11ErrorTrap.hpp"

namespace glypher::shell::x11 {
namespace {

constexpr unsigned MapParts = SpareMapParts;

// Set, latch and lock actions all count, for modifiers and for groups: a key with one of them
// changes what other keys type.
bool IsModifierAction(const XkbAction& action)
{
    switch (action.type) {
    case XkbSA_SetMods:
    case XkbSA_LatchMods:
    case XkbSA_LockMods:
    case XkbSA_SetGroup:
    case XkbSA_LatchGroup:
    case XkbSA_LockGroup:
        return true;
    default:
        return false;
    }
}

// The level a key type gives for the active real modifiers.
int LevelFor(const XkbKeyTypeRec& type, unsigned mods)
{
    // Modifiers the type does not look at are dropped first: with a mask of Shift alone, Shift
    // plus Lock is looked up as Shift. A combination without an active entry gives level 0, as XKB
    // defines it.
    const unsigned relevant = mods & type.mods.mask;
    for (int i = 0; i < type.map_count; ++i) {
        const XkbKTMapEntryRec& entry = type.map[i];
        if (entry.active && entry.mods.mask == relevant)
            return entry.level;
    }
    return 0;
}

} // namespace

ServerKeymap::ServerKeymap(Display* display, BoundSpares& ours)
    : display_(display)
    , ours_(ours)
{
    int opcode = 0, error = 0, major = XkbMajorVersion, minor = XkbMinorVersion;
    if (!XkbQueryExtension(display_, &opcode, &xkbEventBase_, &error, &major, &minor))
        xkbEventBase_ = -1;
    // Notices of changes from before this look (our own among them) are old news.
    XSync(display_, False);
    bool old = false;
    DrainMapNotices(old);
    original_ = XkbGetMap(display_, MapParts, XkbUseCoreKbd);
    working_ = XkbGetMap(display_, MapParts, XkbUseCoreKbd);
    if (!Valid())
        return;
    // A new map (setxkbmap) took them over: they are someone else's now.
    std::erase_if(ours_, [this](const auto& entry) { return !HoldsOurs(original_, entry.first, entry.second); });
    XkbStateRec state {};
    if (XkbGetState(display_, XkbUseCoreKbd, &state) == Success)
        group_ = state.group;
    groupChanged_ = false; // as of this look

    XkbDescPtr xkb = original_;
    for (unsigned code = xkb->min_key_code; code <= xkb->max_key_code; ++code) {
        if (IsModifierKey(code))
            modifierKeycodes_.push_back(code);
        // A key without groups has no symbols, so there is no entry to read for it.
        if (XkbKeyNumGroups(xkb, code) == 0)
            continue;
        const int group = EffectiveGroup(code);
        const KeySym sym = XkbKeySymEntry(xkb, code, 0, group);
        unsigned mask = xkb->map->modmap[code];
        // An explicit action overrides the modifier map. Only XkbSA_SetMods holds its modifier
        // just while the key is down; a latching or locking key gets mask 0 and is not picked
        // below.
        if (XkbKeyHasActions(xkb, code)) {
            const XkbAction* action = XkbKeyActionEntry(xkb, code, 0, group);
            if (action->type == XkbSA_SetMods)
                mask = (action->mods.flags & XkbSA_UseModMapMods) ? xkb->map->modmap[code] : action->mods.mask;
            else
                mask = 0;
        }
        // The mask must be Shift and nothing else, or holding the key would bring in further
        // modifiers. The first match wins, so it is the lowest keycode.
        if (shiftKeycode_ == 0 && (sym == XK_Shift_L || sym == XK_Shift_R) && mask == ShiftMask)
            shiftKeycode_ = code;
        // This key must set some modifier, but not Shift: levels 3 and 4 could not be told apart
        // otherwise.
        if (level3Keycode_ == 0 && sym == XK_ISO_Level3_Shift && mask != 0 && (mask & ShiftMask) == 0) {
            level3Keycode_ = code;
            level3Mask_ = mask;
        }
    }
    FindFourLevelType();
}

void ServerKeymap::FindFourLevelType()
{
    if (level3Keycode_ == 0 || shiftKeycode_ == 0)
        return;
    // XkbGetMap brings no names, so type.name is filled in only by this call.
    if (XkbGetNames(display_, XkbKeyTypeNamesMask, original_) != Success)
        return;
    for (int i = 0; i < original_->map->num_types; ++i) {
        const XkbKeyTypeRec& type = original_->map->types[i];
        // Asking the server for the name of atom None would raise an X error.
        if (type.name == None || type.num_levels != 4)
            continue;
        char* name = XGetAtomName(display_, type.name);
        const bool named = name != nullptr && std::strcmp(name, "FOUR_LEVEL") == 0;
        if (name != nullptr)
            XFree(name);
        // Trust the levels, not the name alone.
        if (named && LevelFor(type, 0) == 0 && LevelFor(type, ShiftMask) == 1 && LevelFor(type, level3Mask_) == 2
            && LevelFor(type, ShiftMask | level3Mask_) == 3) {
            fourLevelType_ = i;
            return;
        }
    }
}

ServerKeymap::~ServerKeymap()
{
    if (original_ != nullptr)
        XkbFreeKeyboard(original_, 0, True);
    if (working_ != nullptr)
        XkbFreeKeyboard(working_, 0, True);
}

int ServerKeymap::EffectiveGroup(unsigned keycode) const
{
    // A key may have fewer groups than the active one needs, and then says itself what to do. With
    // group_ 2 on a key of two groups (0 and 1), clamping gives 1, wrapping gives 2 % 2 = 0, and
    // redirecting gives the group named in the key's info, or 0 if that is out of range too.
    const int groups = XkbKeyNumGroups(original_, keycode);
    if (groups <= 0 || group_ < groups)
        return groups <= 0 ? 0 : group_;
    const unsigned char info = XkbKeyGroupInfo(original_, keycode);
    switch (XkbOutOfRangeGroupAction(info)) {
    case XkbRedirectIntoRange: {
        const int target = XkbOutOfRangeGroupNumber(info);
        return target < groups ? target : 0;
    }
    case XkbClampIntoRange:
        return groups - 1;
    default:
        return group_ % groups;
    }
}

bool ServerKeymap::IsModifierKey(unsigned keycode) const
{
    if (original_->map->modmap[keycode] != 0)
        return true;
    if (!XkbKeyHasActions(original_, keycode))
        return false;
    // The actions of all groups and levels are checked, so a key that is a modifier on just one
    // level is neither typed with nor used as a spare.
    const int count = XkbKeyNumActions(original_, keycode);
    const XkbAction* actions = XkbKeyActionsPtr(original_, keycode);
    return std::any_of(actions, actions + count, [](const XkbAction& a) { return IsModifierAction(a); });
}

unsigned ServerKeymap::RealModifiers(unsigned strokeModifiers) const
{
    unsigned mods = 0;
    if (strokeModifiers & ShiftModifier)
        mods |= ShiftMask;
    if (strokeModifiers & Level3Modifier)
        mods |= level3Mask_;
    return mods;
}

KeyboardSnapshot ServerKeymap::Snapshot(unsigned keptLocks, bool oursAsSpare) const
{
    KeyboardSnapshot snapshot;
    snapshot.hasShift = shiftKeycode_ != 0;
    snapshot.hasFourLevels = fourLevelType_ >= 0;
    // Kept in order of cost: no modifier, one, then both. The search below stops at the first that
    // reaches a level, which is therefore the cheapest for that key.
    std::vector<unsigned> candidates {NoModifier};
    if (shiftKeycode_ != 0)
        candidates.push_back(ShiftModifier);
    if (level3Keycode_ != 0) {
        candidates.push_back(Level3Modifier);
        if (shiftKeycode_ != 0)
            candidates.push_back(ShiftModifier | Level3Modifier);
    }

    XkbDescPtr xkb = original_;
    for (unsigned code = xkb->min_key_code; code <= xkb->max_key_code; ++code) {
        // Listed as spares, our keys are open for rebinding and their present keysyms are left out
        // of `reachable`. Otherwise they are treated like the rest of the map.
        if (oursAsSpare && ours_.contains(code)) {
            snapshot.spareKeycodes.push_back(code);
            continue;
        }
        if (IsModifierKey(code))
            continue;
        if (XkbKeyNumGroups(xkb, code) == 0) {
            // Keycode 8 and below is reserved: some clients drop it.
            if (code > 8)
                snapshot.spareKeycodes.push_back(code);
            continue;
        }
        const int group = EffectiveGroup(code);
        const XkbKeyTypeRec& type = *XkbKeyKeyType(xkb, code, group);
        for (int level = 0; level < type.num_levels; ++level) {
            const KeySym sym = XkbKeySymEntry(xkb, code, level, group);
            if (sym == NoSymbol)
                continue;
            // A level with an action does more than produce its keysym when pressed, so it is not
            // used for typing.
            if (XkbKeyHasActions(xkb, code) && XkbKeyActionEntry(xkb, code, level, group)->type != XkbSA_NoAction)
                continue;
            for (const unsigned modifiers : candidates) {
                // Locks that stay on take part in the lookup. With Caps Lock kept, a letter key
                // whose type sends Lock alone to level 1 types its capital with no modifier held.
                if (LevelFor(type, RealModifiers(modifiers) | keptLocks) != level)
                    continue;
                const Stroke stroke {code, modifiers};
                auto [it, inserted] = snapshot.reachable.emplace(static_cast<Keysym>(sym), stroke);
                // When several keys carry the keysym, fewer modifiers win: Shift (one bit)
                // replaces Shift with AltGr (two). On a tie the lower keycode stays, since it came
                // first.
                if (!inserted && std::popcount(modifiers) < std::popcount(it->second.modifiers))
                    it->second = stroke;
                break;
            }
        }
    }
    return snapshot;
}

// The entry `binding` gives its spare in `fresh`, which keeps what the key
// held before we first bound it (put back there first when ours already).
BoundSpare ServerKeymap::SpareFor(const Binding& binding, XkbDescPtr fresh) const
{
    const bool fourLevels = binding.level3 != 0 || binding.level4 != 0;
    const bool twoLevels = binding.level2 != 0;
    // A pair such as a and A gets the alphabetic type, which heeds Caps Lock; a pair such as 1 and
    // 2 gets the plain two-level type. An empty result from LowerCaseOf never equals level1.
    const bool alphabetic = twoLevels && LowerCaseOf(binding.level2) == binding.level1;
    BoundSpare spare;
    spare.width = static_cast<unsigned char>(fourLevels ? 4 : (twoLevels ? 2 : 1));
    spare.type = static_cast<unsigned char>(
        fourLevels ? fourLevelType_
                   : (!twoLevels ? XkbOneLevelIndex : (alphabetic ? XkbAlphabeticIndex : XkbTwoLevelIndex)));
    const Keysym levels[] = {binding.level1, binding.level2, binding.level3, binding.level4};
    std::copy(std::begin(levels), std::end(levels), spare.syms);
    if (const auto held = ours_.find(binding.keycode); held != ours_.end()) {
        // Ours already: it keeps the entry it had before we first bound it.
        PutBack(fresh, binding.keycode, held->second);
        // Copied from the held entry and not read from the map, where our own earlier binding
        // would pass for the original.
        std::copy(std::begin(held->second.originalTypes), std::end(held->second.originalTypes), spare.originalTypes);
        spare.originalGroupInfo = held->second.originalGroupInfo;
        spare.originalWidth = held->second.originalWidth;
    } else {
        const XkbSymMapRec& map = fresh->map->key_sym_map[binding.keycode];
        std::copy(std::begin(map.kt_index), std::end(map.kt_index), spare.originalTypes);
        spare.originalGroupInfo = map.group_info;
        spare.originalWidth = map.width;
    }
    return spare;
}

BindOutcome ServerKeymap::Bind(const std::vector<Binding>& bindings, bool replaceOurs,
                               const std::function<void(unsigned, const BoundSpare&)>& announce)
{
    // With nothing to bind and nothing of ours to release, the server is not grabbed at all.
    if (bindings.empty() && (!replaceOurs || ours_.empty()))
        return BindOutcome::Bound;
    // Nobody may change the map between our look at it and our change.
    XGrabServer(display_);
    XkbDescPtr fresh = XkbGetMap(display_, MapParts, XkbUseCoreKbd);
    // Every way out after the grab goes through here. The flush sends the ungrab at once, as other
    // clients stay frozen until the server has it. `fresh` becomes working_ on success and is
    // freed otherwise.
    auto finish = [&](BindOutcome outcome) {
        XUngrabServer(display_);
        XFlush(display_);
        if (outcome == BindOutcome::Bound) {
            XkbFreeKeyboard(working_, 0, True);
            working_ = fresh;
        } else if (fresh != nullptr) {
            XkbFreeKeyboard(fresh, 0, True);
        }
        return outcome;
    };
    if (fresh == nullptr)
        return finish(BindOutcome::Refused);
    // The plan was made for the map as we last knew it, so a difference found here stops the
    // change before anything is sent.
    if (!SameKeysyms(fresh, working_))
        return finish(BindOutcome::ChangedMeanwhile);
    // Starts as an empty range (first above last). Each touched key widens it: 97 and 103 give 97
    // to 103, sent as one change.
    unsigned first = 255;
    unsigned last = 0;
    auto touch = [&](unsigned code) {
        first = std::min(first, code);
        last = std::max(last, code);
    };
    if (replaceOurs) {
        for (auto it = ours_.begin(); it != ours_.end();) {
            // A spare about to be bound again is left in place, because SpareFor needs its entry
            // in ours_ to know what the key held originally.
            const bool rebound = std::any_of(bindings.begin(), bindings.end(),
                                             [&](const Binding& b) { return b.keycode == it->first; });
            if (rebound) {
                ++it;
                continue;
            }
            PutBack(fresh, it->first, it->second);
            touch(it->first);
            it = ours_.erase(it);
        }
    }
    for (const Binding& binding : bindings) {
        if ((binding.level3 != 0 || binding.level4 != 0) && fourLevelType_ < 0)
            return finish(BindOutcome::Refused);
        const BoundSpare spare = SpareFor(binding, fresh);
        // Called before the key is edited and before anything is sent, so the caller knows the
        // original entry while the server still has the old map.
        if (announce)
            announce(binding.keycode, spare);
        if (!PutOurs(fresh, binding.keycode, spare))
            return finish(BindOutcome::Refused);
        ours_[binding.keycode] = spare;
        touch(binding.keycode);
    }
    if (first > last)
        return finish(BindOutcome::Bound);
    const bool sent = SendKeysyms(display_, fresh, first, last);
    // The notices of our own change are in by now (SendKeysyms waited for
    // the server), and nobody else could change the map meanwhile.
    bool seen = false;
    DrainMapNotices(seen);
    return finish(sent ? BindOutcome::Bound : BindOutcome::Refused);
}

bool ServerKeymap::MapChangedByOthers()
{
    bool seen = false;
    DrainMapNotices(seen);
    // Another layout of the map made active: every key we planned on its
    // group would type something else now.
    if (groupChanged_)
        return true;
    if (!seen)
        return false;
    // A notice also comes when the server switches the keyboard that feeds
    // the core one (our first XTest key does): only a different map counts.
    XkbDescPtr fresh = XkbGetMap(display_, MapParts, XkbUseCoreKbd);
    // A map that cannot be read counts as changed, since the plan can no longer be checked against
    // it.
    const bool changed = fresh == nullptr || !SameKeysyms(fresh, working_);
    if (fresh != nullptr)
        XkbFreeKeyboard(fresh, 0, True);
    return changed;
}

void ServerKeymap::DrainMapNotices(bool& seen)
{
    // Takes every waiting event off this connection and drops those that are not XKB notices.
    // `seen` is only ever set here, so the caller starts it at false.
    while (XPending(display_) > 0) {
        XEvent event {};
        XNextEvent(display_, &event);
        if (xkbEventBase_ >= 0 && event.type == xkbEventBase_) {
            const int kind = reinterpret_cast<XkbAnyEvent*>(&event)->xkb_type;
            if (kind == XkbMapNotify || kind == XkbNewKeyboardNotify)
                seen = true;
            // State notices also come for plain modifier changes; only a group other than the one
            // planned for matters. The flag stays set even if the group later changes back.
            if (kind == XkbStateNotify && reinterpret_cast<XkbStateNotifyEvent*>(&event)->group != group_)
                groupChanged_ = true;
        }
    }
}

} // namespace glypher::shell::x11
