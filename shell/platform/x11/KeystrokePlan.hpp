// Turns a sequence of keysyms into key strokes on a given keyboard map: keysyms
// already on the map are typed with the Shift/AltGr level they sit at; the
// others are bound to spare keycodes, as few mapping changes as possible.
// Pure planning: knows nothing of the X server and changes nothing.
#pragma once

#include <cstdint>
#include <map>
#include <optional>
#include <string_view>
#include <vector>

namespace glypher::shell::x11 {

using Keysym = std::uint32_t;

inline constexpr Keysym KeysymReturn = 0xff0d;
inline constexpr Keysym KeysymTab = 0xff09;

// The modifiers a stroke holds, in our own terms; the X side knows their keys.
enum StrokeModifier : unsigned { NoModifier = 0, ShiftModifier = 1, Level3Modifier = 2 };

struct Stroke {
    unsigned keycode = 0;
    unsigned modifiers = NoModifier;
    friend bool operator==(const Stroke&, const Stroke&) = default;
};

// A spare keycode given up to four keysyms (0: none): level 2 is typed with
// Shift, level 3 with AltGr, level 4 with both.
struct Binding {
    unsigned keycode = 0;
    Keysym level1 = 0;
    Keysym level2 = 0;
    Keysym level3 = 0;
    Keysym level4 = 0;
    friend bool operator==(const Binding&, const Binding&) = default;
};

// One mapping change (no change when bindings is empty) and the strokes typed under it.
struct Batch {
    std::vector<Binding> bindings;
    std::vector<Stroke> strokes;
};

struct KeyboardSnapshot {
    // The cheapest stroke of every keysym on the map in the active group,
    // dead keys excluded by construction (they carry dead_* keysyms).
    std::map<Keysym, Stroke> reachable;
    // Keycodes with no keysym and no modifier role, lowest first.
    std::vector<unsigned> spareKeycodes;
    // Whether a Shift key exists; without one every spare carries one keysym.
    bool hasShift = true;
    // Whether spares can also carry levels 3 and 4 (an AltGr key and a
    // four-level key type exist).
    bool hasFourLevels = false;
};

// The keysym that types this character, or nothing for characters that no
// key can produce (control characters other than tab and line feed, surrogates).
std::optional<Keysym> KeysymForCodePoint(char32_t c);

// Lower-case partner of a capital keysym (e.g. Ntilde -> ntilde), or nothing
// when the keysym is not a capital.
std::optional<Keysym> LowerCaseOf(Keysym sym);

// Nothing when some keysym is neither on the map nor placeable (no spare keycode).
std::optional<std::vector<Batch>> PlanKeystrokes(const std::vector<Keysym>& syms, const KeyboardSnapshot& keyboard);

} // namespace glypher::shell::x11
