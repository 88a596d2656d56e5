// Keymaps made for one text: every distinct character of the text on a key of
// its own, at the first level, so no modifier is ever needed and each
// character types as itself whatever the user's layout. The keys are printable
// keys of the main block only. Builds the keymap text and the keys; does not
// talk to any compositor.
#pragma once

#include <array>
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

// The keys (Linux evdev codes) a text's characters go on: the printable keys
// of the main block, the digits row to the slash key, the space bar and the
// key beside the left Shift. Some clients act on the key itself, whatever
// its symbol: Chromium deletes on Backspace's code and leaves the field on
// Tab's; GTK 3 looks its key bindings up through the keymap in force when it
// handles the key, which may be the user's again by then. So never Escape,
// Backspace, Tab, Enter, a modifier, Caps Lock, the keypad, a function or
// media key; and not the key left of 1 either, the input method's switch
// (Zenkaku/Hankaku) under Japanese layouts. Under the user's layout each of
// these types a character, which no client binds to an action.
constexpr std::array<std::uint32_t, 48> TextKeys = {
    2,  3,  4,  5,  6,  7,  8,  9,  10, 11, 12, 13, // 1 to =
    16, 17, 18, 19, 20, 21, 22, 23, 24, 25, 26, 27, // Q to ]
    30, 31, 32, 33, 34, 35, 36, 37, 38, 39, 40,     // A to '
    43, 44, 45, 46, 47, 48, 49, 50, 51, 52, 53,     // \ and Z to /
    57, 86,                                         // the space bar, < >
};
// Enter goes on the Enter key in every keymap of ours, as in the user's, so
// that it is Return under either.
constexpr std::uint32_t EnterKey = 28;
// The most distinct keysyms one keymap holds, Return aside.
constexpr std::size_t MaxKeysPerKeymap = TextKeys.size();
// A key on every keymap of ours that types nothing: pressed after the text,
// it shows when XWayland has handled every key before it. A code that no
// keyboard has (between the keypad's dot and the Japanese keys).
constexpr std::uint32_t MarkerKey = 84; // evdev; keycode 92

struct TextKeymap {
    // The keymap in xkbcommon's text format (XKB_KEYMAP_FORMAT_TEXT_V1).
    std::string text;
    // The Linux evdev code (the xkb keycode minus 8) of each keysym's key.
    std::unordered_map<Keysym, std::uint32_t> keys;
};

// The name our keymaps carry in their keycodes section, so a keymap read back
// from the seat can be told apart from the user's.
constexpr const char* TextKeymapName = "glypher-text";

// A keymap for at most MaxKeysPerKeymap distinct keysyms (repeats allowed;
// Return, on the Enter key, is on every one and counts for none).
TextKeymap BuildTextKeymap(const std::vector<Keysym>& keysyms);

// Cuts the keysyms into consecutive runs of at most `maxDistinct` distinct
// keysyms each (Return aside), one keymap per run. Returns the end index of
// each run.
std::vector<std::size_t> SplitIntoKeymapRuns(const std::vector<Keysym>& keysyms,
                                             std::size_t maxDistinct = MaxKeysPerKeymap);

// True when this keymap text is one of ours rather than the user's.
bool IsTextKeymap(const std::string& keymapText);

} // namespace glypher::shell::wayland
