// What the user's layout types by itself, read from real xkeyboard-config
// keymaps (US and French), and how a text is cut into keys and pasted runs.
#include <gtest/gtest.h>

#include <QList>
#include <optional>

#include "platform/remotedesktop/LayoutKeys.hpp"

using namespace glypher::shell::remotedesktop;

namespace {

struct ChordCase {
    const char* layout;
    char32_t character;
    std::optional<KeyChord> chord;
};

// Evdev codes of the keys named by their place on a US keyboard.
constexpr std::uint32_t KeyQ = 16, KeyE = 18, KeyA = 30, Key9 = 10, KeyMinus = 12, KeyPeriod = 52,
                        KeySpace = 57, KeyLessGreater = 86, KeyM = 50;

TEST(LayoutKeys, EachCharacterIsTheKeyAndModifiersTheLayoutGivesIt)
{
    const ChordCase cases[] = {
        {"us", U'a', KeyChord {KeyA, false, false}},
        {"us", U'A', KeyChord {KeyA, true, false}},
        {"us", U' ', KeyChord {KeySpace, false, false}},
        // The 105th key of European keyboards is there too, unshifted.
        {"us", U'<', KeyChord {KeyLessGreater, false, false}},
        {"us", U'>', KeyChord {KeyPeriod, true, false}},
        {"us", U'°', std::nullopt},
        {"us", U'€', std::nullopt}, // not the euro key some keyboards have (its code is beyond X's reach)
        {"us", U'é', std::nullopt},
        {"fr", U'a', KeyChord {KeyQ, false, false}},
        {"fr", U'q', KeyChord {KeyA, false, false}},
        {"fr", U'M', KeyChord {39, true, false}}, // M sits right of L
        {"fr", U'<', KeyChord {KeyLessGreater, false, false}},
        {"fr", U'>', KeyChord {KeyLessGreater, true, false}},
        {"fr", U'°', KeyChord {KeyMinus, true, false}},
        {"fr", U'ç', KeyChord {Key9, false, false}},
        {"fr", U'€', KeyChord {KeyE, false, true}},
        // The caret of AltGr+9, not the dead circumflex: a dead key types nothing by itself.
        {"fr", U'^', KeyChord {Key9, false, true}},
        {"fr", U',', KeyChord {KeyM, false, false}},
        {"fr", U'Ñ', std::nullopt},
        {"fr", U'✓', std::nullopt},
        {"fr", U'ê', std::nullopt}, // only through the dead circumflex
    };
    auto us = LayoutKeys::FromNames("us");
    auto fr = LayoutKeys::FromNames("fr");
    ASSERT_NE(us, nullptr);
    ASSERT_NE(fr, nullptr);
    ASSERT_TRUE(fr->LevelThreeKey().has_value());
    EXPECT_EQ(*fr->LevelThreeKey(), 100u); // right Alt
    for (const ChordCase& c : cases) {
        const LayoutKeys& keys = std::string_view(c.layout) == "us" ? *us : *fr;
        const std::optional<KeyChord> chord = keys.ChordFor(c.character);
        SCOPED_TRACE(testing::Message() << c.layout << " U+" << std::hex << static_cast<std::uint32_t>(c.character));
        ASSERT_EQ(chord.has_value(), c.chord.has_value());
        if (chord) {
            EXPECT_EQ(*chord, *c.chord);
        }
    }
}

// The user's locks as typing begins: Caps Lock turns letters round (digits
// and signs stay), and the layout in use is the one whose keys count.
TEST(LayoutKeys, TheUsersLocksDecideWhatEachKeyTypes)
{
    struct LockCase {
        const char* layout;
        KeyboardLocks locks;
        char32_t character;
        std::optional<KeyChord> chord;
    };
    constexpr std::uint32_t Key1 = 2, KeyComma = 51;
    const LockCase cases[] = {
        {"us", {true, 0}, U'A', KeyChord {KeyA, false, false}},
        {"us", {true, 0}, U'a', KeyChord {KeyA, true, false}},
        {"us", {true, 0}, U'1', KeyChord {Key1, false, false}},
        {"us", {true, 0}, U'!', KeyChord {Key1, true, false}},
        {"us", {true, 0}, U',', KeyChord {KeyComma, false, false}},
        {"fr", {true, 0}, U'A', KeyChord {KeyQ, false, false}},
        {"fr", {true, 0}, U'a', KeyChord {KeyQ, true, false}},
        {"fr", {true, 0}, U'€', KeyChord {KeyE, false, true}},
        // Two layouts, the second in use: its letters are typed, the first's are not.
        {"us,ru", {false, 1}, U'ф', KeyChord {KeyA, false, false}},
        {"us,ru", {false, 1}, U'Ф', KeyChord {KeyA, true, false}},
        {"us,ru", {false, 1}, U'a', std::nullopt},
        {"us,ru", {true, 1}, U'Ф', KeyChord {KeyA, false, false}},
        {"us,ru", {false, 0}, U'a', KeyChord {KeyA, false, false}},
        {"us,ru", {false, 0}, U'ф', std::nullopt},
        // A layout number past the keymap's count round, as compositors do.
        {"us,ru", {false, 3}, U'ф', KeyChord {KeyA, false, false}},
    };
    for (const LockCase& c : cases) {
        SCOPED_TRACE(testing::Message() << c.layout << " caps " << c.locks.capsLock << " layout " << c.locks.layout << " U+"
                                        << std::hex << static_cast<std::uint32_t>(c.character));
        auto keys = LayoutKeys::FromNames(c.layout, nullptr, c.locks);
        ASSERT_NE(keys, nullptr);
        const std::optional<KeyChord> chord = keys->ChordFor(c.character);
        ASSERT_EQ(chord.has_value(), c.chord.has_value());
        if (chord) {
            EXPECT_EQ(*chord, *c.chord);
        }
    }
}

TEST(LayoutKeys, NoKeypadKeyIsChosenSinceNumLockChangesWhatItTypes)
{
    auto us = LayoutKeys::FromNames("us");
    ASSERT_NE(us, nullptr);
    for (const char32_t c : {U'1', U'/', U'*', U'-', U'+', U'.'}) {
        const auto chord = us->ChordFor(c);
        ASSERT_TRUE(chord.has_value());
        EXPECT_LT(chord->key, 71u) << static_cast<char>(c); // the keypad starts at 71
    }
}

TEST(LayoutKeys, ControlsAreNoCharacterOfTheLayout)
{
    auto us = LayoutKeys::FromNames("us");
    ASSERT_NE(us, nullptr);
    for (const char32_t c : {U'\r', U'\n', U'\t', U'\x1b', U'\x7f', U'\b'})
        EXPECT_FALSE(us->ChordFor(c).has_value());
}

TEST(LayoutKeys, KeymapTextThatIsNoKeymapIsRefused)
{
    EXPECT_EQ(LayoutKeys::FromKeymapText(""), nullptr);
    EXPECT_EQ(LayoutKeys::FromKeymapText("xkb_keymap { nonsense"), nullptr);
}

// The text as a string of what each step does: keys as themselves, pasted runs in brackets.
std::string Steps(const LayoutKeys& keys, const QString& text, int gap)
{
    std::string out;
    long long delivered = 0;
    const QList<uint> characters = text.toUcs4();
    for (const TypingStep& step : PlanText(keys, text, gap)) {
        if (step.chord)
            out += QString::fromUcs4(reinterpret_cast<const char32_t*>(characters.constData()) + delivered, 1).toStdString();
        else
            out += "[" + step.pasted.toStdString() + "]";
        delivered += step.characters;
    }
    EXPECT_EQ(delivered, characters.size());
    return out;
}

TEST(PlanText, CharactersOffTheLayoutArePastedInRunsTheRestTyped)
{
    struct Case {
        const char* layout;
        const char* text;
        int gap;
        const char* steps;
    };
    const Case cases[] = {
        {"us", "plain text", 24, "plain text"},
        {"us", "", 24, ""},
        {"us", " ><((((°> Ça <°))))><", 0, " ><(((([°]> [Ç]a <[°]))))><"},
        {"us", " ><((((°> Ça <°))))><", 24, " ><(((([°> Ça <°]))))><"},
        {"us", " ><((((°> Ça <°))))><", 2, " ><(((([°> Ç]a <[°]))))><"},
        {"fr", " ><((((°> Ça <°))))><", 24, " ><((((°> [Ç]a <°))))><"},
        {"fr", "€uro ✓én", 24, "€uro [✓]én"},
        {"us", "ÆØÅ", 0, "[ÆØÅ]"},
        // Beyond Latin-1 and beyond the basic plane: one character each.
        {"us", "a😀b", 0, "a[😀]b"},
    };
    auto us = LayoutKeys::FromNames("us");
    auto fr = LayoutKeys::FromNames("fr");
    ASSERT_NE(us, nullptr);
    ASSERT_NE(fr, nullptr);
    for (const Case& c : cases) {
        SCOPED_TRACE(testing::Message() << c.layout << " '" << c.text << "' gap " << c.gap);
        EXPECT_EQ(Steps(std::string_view(c.layout) == "us" ? *us : *fr, QString::fromUtf8(c.text), c.gap), c.steps);
    }
}

} // namespace
