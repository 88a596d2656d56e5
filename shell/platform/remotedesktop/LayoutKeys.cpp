#include "platform/remotedesktop/LayoutKeys.hpp"

#include <xkbcommon/xkbcommon.h>

#include <QList>
#include <algorithm>
#include <array>

namespace glypher::shell::remotedesktop {

namespace {

constexpr std::uint32_t EvdevOffset = 8; // xkb keycode = evdev + 8
constexpr std::uint32_t EvdevRightAlt = 100;

bool IsKeypad(xkb_keysym_t sym) { return sym >= XKB_KEY_KP_Space && sym <= XKB_KEY_KP_Equal; }

} // namespace

std::unique_ptr<LayoutKeys> LayoutKeys::FromKeymapText(const std::string& keymapText, KeyboardLocks locks)
{
    std::unique_ptr<LayoutKeys> keys(new LayoutKeys);
    keys->context_ = xkb_context_new(XKB_CONTEXT_NO_ENVIRONMENT_NAMES);
    if (keys->context_ == nullptr)
        return nullptr;
    keys->keymap_ = xkb_keymap_new_from_buffer(keys->context_, keymapText.data(), keymapText.size(),
                                               XKB_KEYMAP_FORMAT_TEXT_V1, XKB_KEYMAP_COMPILE_NO_FLAGS);
    if (keys->keymap_ == nullptr)
        return nullptr;
    keys->Index(locks);
    return keys;
}

std::unique_ptr<LayoutKeys> LayoutKeys::FromNames(const char* layout, const char* variant, KeyboardLocks locks)
{
    std::unique_ptr<LayoutKeys> keys(new LayoutKeys);
    keys->context_ = xkb_context_new(XKB_CONTEXT_NO_ENVIRONMENT_NAMES);
    if (keys->context_ == nullptr)
        return nullptr;
    const xkb_rule_names names {"evdev", "pc105", layout, variant, nullptr};
    keys->keymap_ = xkb_keymap_new_from_names(keys->context_, &names, XKB_KEYMAP_COMPILE_NO_FLAGS);
    if (keys->keymap_ == nullptr)
        return nullptr;
    keys->Index(locks);
    return keys;
}

LayoutKeys::~LayoutKeys()
{
    if (keymap_ != nullptr)
        xkb_keymap_unref(keymap_);
    if (context_ != nullptr)
        xkb_context_unref(context_);
}

std::optional<KeyChord> LayoutKeys::ChordFor(char32_t character) const
{
    const auto found = chords_.find(character);
    if (found == chords_.end())
        return std::nullopt;
    return found->second;
}

void LayoutKeys::Index(KeyboardLocks locks)
{
    // A layout the keymap does not have is taken as the compositor takes it:
    // counted round from the first.
    const xkb_layout_index_t layouts = std::max<xkb_layout_index_t>(xkb_keymap_num_layouts(keymap_), 1);
    const xkb_layout_index_t active = locks.layout % layouts;
    const xkb_mod_index_t caps = xkb_keymap_mod_get_index(keymap_, XKB_MOD_NAME_CAPS);
    const xkb_mod_mask_t locked = locks.capsLock && caps != XKB_MOD_INVALID ? xkb_mod_mask_t {1} << caps : 0;
    const xkb_keycode_t first = xkb_keymap_min_keycode(keymap_);
    const xkb_keycode_t shiftKey = EvdevLeftShift + EvdevOffset;
    // X clients under XWayland read keycodes up to 255 only.
    const xkb_keycode_t last = std::min<xkb_keycode_t>(xkb_keymap_max_keycode(keymap_), 255);
    // The third-level key: the one whose first level selects it, AltGr
    // (right Alt) where it does.
    auto selectsLevelThree = [&](xkb_keycode_t code) {
        const xkb_keysym_t* syms = nullptr;
        const xkb_layout_index_t own = active < xkb_keymap_num_layouts_for_key(keymap_, code) ? active : 0;
        return xkb_keymap_key_get_syms_by_level(keymap_, code, own, 0, &syms) == 1 && syms[0] == XKB_KEY_ISO_Level3_Shift;
    };
    if (selectsLevelThree(EvdevRightAlt + EvdevOffset))
        levelThreeKey_ = EvdevRightAlt;
    for (xkb_keycode_t code = first; code <= last && !levelThreeKey_; ++code)
        if (selectsLevelThree(code))
            levelThreeKey_ = code - EvdevOffset;
    // Every character is checked the way a client reads it: from the state
    // the user's locks make, with the chord's modifier keys held.
    struct Modifiers {
        bool shift;
        bool levelThree;
    };
    const std::array<Modifiers, 4> byPreference {{{false, false}, {true, false}, {false, true}, {true, true}}};
    for (const Modifiers modifiers : byPreference) {
        if (modifiers.levelThree && !levelThreeKey_)
            continue;
        for (xkb_keycode_t code = first; code <= last; ++code) {
            const xkb_keysym_t* base = nullptr;
            const xkb_layout_index_t own = active < xkb_keymap_num_layouts_for_key(keymap_, code) ? active : 0;
            if (xkb_keymap_key_get_syms_by_level(keymap_, code, own, 0, &base) < 1 || IsKeypad(base[0]))
                continue;
            if (code == shiftKey || (levelThreeKey_ && code == *levelThreeKey_ + EvdevOffset))
                continue;
            xkb_state* state = xkb_state_new(keymap_);
            if (state == nullptr)
                return;
            xkb_state_update_mask(state, 0, 0, locked, 0, 0, active);
            if (modifiers.shift)
                xkb_state_update_key(state, shiftKey, XKB_KEY_DOWN);
            if (modifiers.levelThree)
                xkb_state_update_key(state, *levelThreeKey_ + EvdevOffset, XKB_KEY_DOWN);
            const xkb_keysym_t sym = xkb_state_key_get_one_sym(state, code);
            const char32_t character = xkb_state_key_get_utf32(state, code);
            // A key of one layout only gives the same in all; any other must
            // stay on the layout in use (Shift or AltGr may switch layouts).
            const bool onActiveLayout = xkb_state_key_get_layout(state, code) == own;
            xkb_state_unref(state);
            // Dead keys and function keys give no character; controls are no text.
            if (!onActiveLayout || sym == XKB_KEY_NoSymbol || character < 0x20 || character == 0x7f)
                continue;
            chords_.try_emplace(character, KeyChord {code - EvdevOffset, modifiers.shift, modifiers.levelThree});
        }
    }
}

std::vector<TypingStep> PlanText(const LayoutKeys& layout, const QString& text, int mergeGap)
{
    std::vector<TypingStep> steps;
    const QList<uint> characters = text.toUcs4();
    std::vector<std::optional<KeyChord>> chords;
    chords.reserve(static_cast<std::size_t>(characters.size()));
    for (const uint c : characters)
        chords.push_back(layout.ChordFor(static_cast<char32_t>(c)));
    const auto count = static_cast<qsizetype>(chords.size());
    for (qsizetype i = 0; i < count;) {
        if (chords[static_cast<std::size_t>(i)]) {
            steps.push_back({chords[static_cast<std::size_t>(i)], {}, 1});
            ++i;
            continue;
        }
        // A pasted run: up to the last character without a key that follows
        // within the merge gap.
        qsizetype end = i + 1;
        for (qsizetype next = end; next < count && next - end <= mergeGap; ++next) {
            if (!chords[static_cast<std::size_t>(next)])
                end = next + 1;
        }
        TypingStep paste;
        paste.pasted = QString::fromUcs4(reinterpret_cast<const char32_t*>(characters.constData()) + i, end - i);
        paste.characters = end - i;
        steps.push_back(std::move(paste));
        i = end;
    }
    return steps;
}

} // namespace glypher::shell::remotedesktop
