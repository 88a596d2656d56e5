// What the user's active layout can type by itself: for each character, the
// key and the modifiers (Shift, the third-level key) that give it, read from
// the keymap the compositor hands its clients. A text is then planned as key
// chords for those characters and pasted runs for all the others. Talks to
// no compositor.
#pragma once

#include <QString>
#include <cstdint>
#include <memory>
#include <optional>
#include <string>
#include <unordered_map>
#include <vector>

struct xkb_context;
struct xkb_keymap;

namespace glypher::shell::remotedesktop {

// Linux evdev key codes (the xkb keycode minus 8).
constexpr std::uint32_t EvdevLeftShift = 42;
constexpr std::uint32_t EvdevLeftCtrl = 29;
constexpr std::uint32_t EvdevInsert = 110;
constexpr std::uint32_t EvdevEnter = 28;

struct KeyChord {
    std::uint32_t key = 0; // evdev
    bool shift = false;
    bool levelThree = false; // the layout's AltGr
    bool operator==(const KeyChord&) const = default;
};

// The locks in force on the user's keyboard as typing begins: a key gives
// what it gives under them (with Caps Lock on, the A key alone gives "A"),
// and the layout in use may be any of the keymap's.
struct KeyboardLocks {
    bool capsLock = false;
    std::uint32_t layout = 0; // 0: the keymap's first
    bool operator==(const KeyboardLocks&) const = default;
};

class LayoutKeys {
public:
    // Null when the keymap text cannot be read.
    static std::unique_ptr<LayoutKeys> FromKeymapText(const std::string& keymapText, KeyboardLocks locks = {});
    // A keymap from rules, model, layout, variant names (for tests and tools);
    // several layouts are given as "us,ru".
    static std::unique_ptr<LayoutKeys> FromNames(const char* layout, const char* variant = nullptr,
                                                 KeyboardLocks locks = {});
    ~LayoutKeys();
    LayoutKeys(const LayoutKeys&) = delete;
    LayoutKeys& operator=(const LayoutKeys&) = delete;

    // The chord typing this character on the layout in use, under the
    // locks, with no modifier but Shift and the third-level key; none when
    // the layout has no such key (or the character needs a dead key).
    std::optional<KeyChord> ChordFor(char32_t character) const;
    // The key that selects the third level, if the layout has one.
    std::optional<std::uint32_t> LevelThreeKey() const { return levelThreeKey_; }

private:
    LayoutKeys() = default;
    void Index(KeyboardLocks locks);

    xkb_context* context_ = nullptr;
    xkb_keymap* keymap_ = nullptr;
    std::unordered_map<char32_t, KeyChord> chords_;
    std::optional<std::uint32_t> levelThreeKey_;
};

// One step of typing a text: a chord for a character the layout holds, or a
// run of characters handed over through the clipboard and pasted at once.
struct TypingStep {
    std::optional<KeyChord> chord; // set: a key; unset: paste `pasted`
    QString pasted;
    long long characters = 1; // how many characters of the text the step delivers
};

// Plans a text: the characters the layout holds are keys; the others are
// pasted. Pasted runs closer together than `mergeGap` characters the layout
// holds are pasted as one run, the characters between them included (one
// paste costs as much as many keys).
std::vector<TypingStep> PlanText(const LayoutKeys& layout, const QString& text, int mergeGap = 24);

} // namespace glypher::shell::remotedesktop
