#include "platform/x11/ServerKeymap.hpp"

#include <X11/keysym.h>

#include <algorithm>
#include <bit>
#include <cstring>

#include "platform/x11/X11ErrorTrap.hpp"

namespace glypher::shell::x11 {
namespace {

constexpr unsigned MapParts = XkbKeyTypesMask | XkbKeySymsMask | XkbModifierMapMask | XkbKeyActionsMask;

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
    const unsigned relevant = mods & type.mods.mask;
    for (int i = 0; i < type.map_count; ++i) {
        const XkbKTMapEntryRec& entry = type.map[i];
        if (entry.active && entry.mods.mask == relevant)
            return entry.level;
    }
    return 0;
}

} // namespace

ServerKeymap::ServerKeymap(Display* display)
    : display_(display)
{
    original_ = XkbGetMap(display_, MapParts, XkbUseCoreKbd);
    working_ = XkbGetMap(display_, MapParts, XkbUseCoreKbd);
    if (!Valid())
        return;
    XkbStateRec state {};
    if (XkbGetState(display_, XkbUseCoreKbd, &state) == Success)
        group_ = state.group;

    XkbDescPtr xkb = original_;
    for (unsigned code = xkb->min_key_code; code <= xkb->max_key_code; ++code) {
        if (IsModifierKey(code))
            modifierKeycodes_.push_back(code);
        if (XkbKeyNumGroups(xkb, code) == 0)
            continue;
        const int group = EffectiveGroup(code);
        const KeySym sym = XkbKeySymEntry(xkb, code, 0, group);
        unsigned mask = xkb->map->modmap[code];
        if (XkbKeyHasActions(xkb, code)) {
            const XkbAction* action = XkbKeyActionEntry(xkb, code, 0, group);
            if (action->type == XkbSA_SetMods)
                mask = (action->mods.flags & XkbSA_UseModMapMods) ? xkb->map->modmap[code] : action->mods.mask;
            else
                mask = 0;
        }
        if (shiftKeycode_ == 0 && (sym == XK_Shift_L || sym == XK_Shift_R) && mask == ShiftMask)
            shiftKeycode_ = code;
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
    if (XkbGetNames(display_, XkbKeyTypeNamesMask, original_) != Success)
        return;
    for (int i = 0; i < original_->map->num_types; ++i) {
        const XkbKeyTypeRec& type = original_->map->types[i];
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

KeyboardSnapshot ServerKeymap::Snapshot(unsigned keptLocks) const
{
    KeyboardSnapshot snapshot;
    snapshot.hasShift = shiftKeycode_ != 0;
    snapshot.hasFourLevels = fourLevelType_ >= 0;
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
            if (XkbKeyHasActions(xkb, code) && XkbKeyActionEntry(xkb, code, level, group)->type != XkbSA_NoAction)
                continue;
            for (const unsigned modifiers : candidates) {
                if (LevelFor(type, RealModifiers(modifiers) | keptLocks) != level)
                    continue;
                const Stroke stroke {code, modifiers};
                auto [it, inserted] = snapshot.reachable.emplace(static_cast<Keysym>(sym), stroke);
                if (!inserted && std::popcount(modifiers) < std::popcount(it->second.modifiers))
                    it->second = stroke;
                break;
            }
        }
    }
    return snapshot;
}

bool ServerKeymap::Bind(const std::vector<Binding>& bindings)
{
    if (bindings.empty() && bound_.empty())
        return true;
    XkbDescPtr xkb = working_;
    // Spares of an earlier batch go back to empty, as read.
    for (const unsigned code : bound_) {
        xkb->map->key_sym_map[code] = original_->map->key_sym_map[code];
        XkbResizeKeySyms(xkb, static_cast<int>(code), 0);
    }
    unsigned first = touchedFirst_;
    unsigned last = touchedLast_;
    if (bound_.empty()) {
        first = xkb->max_key_code;
        last = xkb->min_key_code;
    }
    bound_.clear();
    for (const Binding& binding : bindings) {
        const bool fourLevels = binding.level3 != 0 || binding.level4 != 0;
        const bool twoLevels = binding.level2 != 0;
        const bool alphabetic = twoLevels && LowerCaseOf(binding.level2) == binding.level1;
        if (fourLevels && fourLevelType_ < 0)
            return false;
        const int width = fourLevels ? 4 : (twoLevels ? 2 : 1);
        // Room first, while the key still counts as empty; then its layout.
        KeySym* syms = XkbResizeKeySyms(xkb, static_cast<int>(binding.keycode), width);
        if (syms == nullptr)
            return false;
        XkbSymMapRec& map = xkb->map->key_sym_map[binding.keycode];
        map.kt_index[0] = static_cast<unsigned char>(
            fourLevels ? fourLevelType_
                       : (!twoLevels ? XkbOneLevelIndex : (alphabetic ? XkbAlphabeticIndex : XkbTwoLevelIndex)));
        map.group_info = static_cast<unsigned char>(XkbSetGroupInfo(1, XkbWrapIntoRange, 0));
        map.width = static_cast<unsigned char>(width);
        const Keysym levels[] = {binding.level1, binding.level2, binding.level3, binding.level4};
        for (int level = 0; level < width; ++level)
            syms[level] = levels[level];
        bound_.push_back(binding.keycode);
        first = std::min(first, binding.keycode);
        last = std::max(last, binding.keycode);
    }
    touchedFirst_ = first;
    touchedLast_ = last;
    return SendRange(working_, first, last);
}

bool ServerKeymap::Restore()
{
    if (bound_.empty())
        return true;
    bound_.clear();
    return SendRange(original_, touchedFirst_, touchedLast_);
}

bool ServerKeymap::SendRange(XkbDescPtr desc, unsigned first, unsigned last)
{
    // One request for the whole range: the keys between the spares are sent
    // as they were read (symbols, types, groups), so they stay exactly as they are.
    XkbMapChangesRec changes {};
    changes.changed = XkbKeySymsMask;
    changes.first_key_sym = static_cast<KeyCode>(first);
    changes.num_key_syms = static_cast<unsigned char>(last - first + 1);
    X11ErrorTrap trap(display_);
    const Bool sent = XkbChangeMap(display_, desc, &changes);
    return sent && !trap.SyncAndTakeError();
}

} // namespace glypher::shell::x11
