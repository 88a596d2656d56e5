// Keymaps made for one text: every distinct character of the text on a key of
// its own, at the first level, so no modifier is ever needed and each
// character types as itself whatever the user's layout. Builds the keymap
// text and the keys; does not talk to any compositor.
#pragma once

#include <cstdint>
#include <optional>
#include <string>
#include <unordered_map>
#include <vector>

namespace glypher::shell::wayland {

using Keysym = std::uint32_t;

constexpr Keysym KeysymReturn = 0xff0d;

// The keysym that types this character: the legacy keysym where one exists,
// otherwise the Unicode form (0x01000000 + code point). None for control
// characters and what is no character at all: those cannot be typed as text.
std::optional<Keysym> KeysymForCharacter(char32_t character);

// The most distinct keysyms one keymap holds: X11 clients under XWayland
// read keycodes 8 to 255 only, keycode 8 (evdev 0) is no key, and the last
// is the marker key.
constexpr std::size_t MaxKeysPerKeymap = 246;
// A key on every keymap of ours that types nothing: pressed after the text,
// it shows when XWayland has handled every key before it.
constexpr std::uint32_t MarkerKey = 247; // evdev; keycode 255

struct TextKeymap {
    // The keymap in xkbcommon's text format (XKB_KEYMAP_FORMAT_TEXT_V1).
    std::string text;
    // The Linux evdev code (the xkb keycode minus 8) of each keysym's key.
    std::unordered_map<Keysym, std::uint32_t> keys;
};

// The name our keymaps carry in their keycodes section, so a keymap read back
// from the seat can be told apart from the user's.
constexpr const char* TextKeymapName = "glypher-text";

// A keymap for at most MaxKeysPerKeymap distinct keysyms (repeats allowed).
TextKeymap BuildTextKeymap(const std::vector<Keysym>& keysyms);

// Cuts the keysyms into consecutive runs of at most `maxDistinct` distinct
// keysyms each, one keymap per run. Returns the end index of each run.
std::vector<std::size_t> SplitIntoKeymapRuns(const std::vector<Keysym>& keysyms,
                                             std::size_t maxDistinct = MaxKeysPerKeymap);

// True when this keymap text is one of ours rather than the user's.
bool IsTextKeymap(const std::string& keymapText);

} // namespace glypher::shell::wayland
