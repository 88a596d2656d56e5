// Planning keystrokes on a small fixed keyboard map, and the synthesizer's
// answers where it cannot type. No X server is needed.
#include <gtest/gtest.h>

#include <set>

#include "platform/x11/KeystrokePlan.hpp"
#include "platform/x11/X11KeystrokeSynthesizer.hpp"

namespace x11 = glypher::shell::x11;
using x11::Keysym;

namespace {

constexpr Keysym Ntilde = 0xd1;
constexpr Keysym ntilde = 0xf1;

// 'a' and 'A' share keycode 38 and differ by modifier only, and '@' needs the third level, so the
// map covers each way to reach a key without a binding. hasShift and hasFourLevels keep their
// defaults; tests that need other values set them on the returned copy.
x11::KeyboardSnapshot SmallKeyboard(std::vector<unsigned> spares = {93, 97, 103})
{
    x11::KeyboardSnapshot keyboard;
    keyboard.reachable = {{'a', {38, x11::NoModifier}},
                          {'A', {38, x11::ShiftModifier}},
                          {'@', {11, x11::Level3Modifier}},
                          {' ', {65, x11::NoModifier}},
                          {x11::KeysymReturn, {36, x11::NoModifier}}};
    keyboard.spareKeycodes = std::move(spares);
    return keyboard;
}

std::vector<Keysym> Syms(std::u32string_view text)
{
    std::vector<Keysym> syms;
    // The optional is dereferenced unchecked, so the text may hold only characters that have a
    // keysym; a control such as U+0001 has none.
    for (const char32_t c : text)
        syms.push_back(*x11::KeysymForCodePoint(c));
    return syms;
}

// What a client would read from the plan's strokes, checking on the way that
// each batch binds only spares, once each, and never a capital alone.
std::vector<Keysym> Replay(const std::vector<x11::Batch>& plan, const x11::KeyboardSnapshot& keyboard)
{
    std::vector<Keysym> typed;
    const std::set<unsigned> spares(keyboard.spareKeycodes.begin(), keyboard.spareKeycodes.end());
    for (const x11::Batch& batch : plan) {
        // Built anew for each batch, because a later batch may bind the same spare to other
        // keysyms and its strokes must be read with those.
        std::map<unsigned, x11::Binding> bound;
        for (const x11::Binding& binding : batch.bindings) {
            EXPECT_TRUE(spares.count(binding.keycode)) << binding.keycode;
            EXPECT_TRUE(bound.emplace(binding.keycode, binding).second) << "bound twice: " << binding.keycode;
            // Levels 1 and 2 differ by Shift, and so do 3 and 4, so a capital belongs on the upper
            // level of a pair with its own lower case below. The X core protocol reads a letter
            // bound alone as its lower case without Shift and its capital with it.
            for (const auto& [below, above] : {std::pair {binding.level1, binding.level2}, {binding.level3, binding.level4}}) {
                EXPECT_FALSE(x11::LowerCaseOf(below)) << "capital on an unshifted level: " << below;
                if (const auto lower = x11::LowerCaseOf(above)) {
                    EXPECT_EQ(*lower, below) << "capital without its lower case: " << above;
                }
            }
        }
        for (const x11::Stroke& stroke : batch.strokes) {
            // A binding of this batch takes precedence over the fixed map, as it would on a server
            // once the keycode is bound.
            if (auto it = bound.find(stroke.keycode); it != bound.end()) {
                const x11::Binding& b = it->second;
                const Keysym levels[] = {b.level1, b.level2, b.level3, b.level4};
                // Shift adds 1 and the third-level modifier adds 2: Shift alone reads level2, the
                // third-level modifier alone level3, both together level4.
                const unsigned level = (stroke.modifiers & x11::ShiftModifier ? 1u : 0u)
                    + (stroke.modifiers & x11::Level3Modifier ? 2u : 0u);
                EXPECT_NE(levels[level], 0u) << "stroke on an empty level of " << stroke.keycode;
                typed.push_back(levels[level]);
                continue;
            }
            // Looks the stroke up backwards in the fixed map; keycode and modifiers must both
            // match, and 0 means that no key types it.
            Keysym found = 0;
            for (const auto& [sym, reachable] : keyboard.reachable)
                if (reachable == stroke)
                    found = sym;
            EXPECT_NE(found, 0u) << "stroke on no key: " << stroke.keycode;
            typed.push_back(found);
        }
    }
    return typed;
}

// A batch without bindings only presses keys already on the map, so it does not count as a change.
std::size_t MapChanges(const std::vector<x11::Batch>& plan)
{
    std::size_t changes = 0;
    for (const x11::Batch& batch : plan)
        changes += batch.bindings.empty() ? 0u : 1u;
    return changes;
}

} // namespace

TEST(KeysymForCodePoint, MapsCharactersToTheirOwnKeysyms)
{
    // Latin-1 characters keep their own value, and those beyond get 0x1000000 added: U+20AC
    // becomes 0x10020ac. Tab and newline become the Tab and Return keys. Other controls,
    // surrogates and values above U+10FFFF have no keysym.
    const std::pair<char32_t, std::optional<Keysym>> cases[] = {
        {U' ', 0x20},        {U'+', 0x2b},         {U'~', 0x7e},        {U'\u00a0', 0xa0},
        {U'¸', 0xb8},        {U'ÿ', 0xff},         {U'€', 0x10020ac},   {U'😀', 0x101f600},
        {U'\t', 0xff09},     {U'\n', 0xff0d},      {U'\x01', std::nullopt}, {U'\x7f', std::nullopt},
        {U'\x85', std::nullopt}, {char32_t(0xd800), std::nullopt}, {char32_t(0x110000), std::nullopt},
    };
    for (const auto& [c, expected] : cases)
        EXPECT_EQ(x11::KeysymForCodePoint(c), expected) << "U+" << std::hex << static_cast<unsigned>(c);
}

TEST(LowerCaseOf, FindsTheLowerCaseOfCapitalsOnly)
{
    EXPECT_EQ(x11::LowerCaseOf(Ntilde), ntilde);
    EXPECT_EQ(x11::LowerCaseOf('A'), Keysym('a'));
    EXPECT_EQ(x11::LowerCaseOf(0xd8), Keysym(0xf8)); // Ø
    EXPECT_EQ(x11::LowerCaseOf(ntilde), std::nullopt);
    EXPECT_EQ(x11::LowerCaseOf(0xa4), std::nullopt); // ¤
    EXPECT_EQ(x11::LowerCaseOf(0xdf), std::nullopt); // ß has no capital in Latin-1
}

TEST(PlanKeystrokes, TypesKeysOnTheMapAtTheirLevelWithoutChangingIt)
{
    const auto keyboard = SmallKeyboard();
    // The characters count from 0, so stroke 1 is 'A' (keycode 38 with Shift) and stroke 3 is '@'
    // (keycode 11 on the third level). The newline is typed with the Return key at keycode 36.
    const auto syms = Syms(U"aA @ a\n");
    const auto plan = x11::PlanKeystrokes(syms, keyboard);
    ASSERT_TRUE(plan);
    EXPECT_EQ(MapChanges(*plan), 0u);
    EXPECT_EQ(Replay(*plan, keyboard), syms);
    EXPECT_EQ((*plan)[0].strokes[1], (x11::Stroke {38, x11::ShiftModifier}));
    EXPECT_EQ((*plan)[0].strokes[3], (x11::Stroke {11, x11::Level3Modifier}));
}

TEST(PlanKeystrokes, PutsMissingKeysymsTwoToASpareInOneChange)
{
    const auto keyboard = SmallKeyboard();
    // The missing keysyms are ¤, ° and ·, placed in order of first use: ¤ and ° fill keycode 93, ·
    // opens 97, and 103 stays unbound. The second ¤ reuses its level, while 'a' and the space come
    // from the map.
    const auto syms = Syms(U"¤a°¤ a·");
    const auto plan = x11::PlanKeystrokes(syms, keyboard);
    ASSERT_TRUE(plan);
    ASSERT_EQ(plan->size(), 1u);
    EXPECT_EQ((*plan)[0].bindings, (std::vector<x11::Binding> {{93, 0xa4, 0xb0}, {97, 0xb7, 0}}));
    EXPECT_EQ(Replay(*plan, keyboard), syms);
}

TEST(PlanKeystrokes, BindsCapitalsWithTheirLowerCaseAndTypesThemWithShift)
{
    const auto keyboard = SmallKeyboard();
    // Ñ takes both levels of 93, with ñ below it, so the later ñ needs no further binding. ¤ goes
    // to 97, whose one free level cannot hold the pair for Ø, which therefore goes to 103.
    const auto syms = Syms(U"Ñ¤ñØ");
    const auto plan = x11::PlanKeystrokes(syms, keyboard);
    ASSERT_TRUE(plan);
    ASSERT_EQ(plan->size(), 1u);
    EXPECT_EQ((*plan)[0].bindings, (std::vector<x11::Binding> {{93, ntilde, Ntilde}, {97, 0xa4, 0}, {103, 0xf8, 0xd8}}));
    EXPECT_EQ((*plan)[0].strokes[0], (x11::Stroke {93, x11::ShiftModifier}));
    EXPECT_EQ((*plan)[0].strokes[2], (x11::Stroke {93, x11::NoModifier}));
    EXPECT_EQ(Replay(*plan, keyboard), syms);
}

TEST(PlanKeystrokes, SplitsIntoAsFewChangesAsTheSparesAllow)
{
    struct Case {
        std::u32string text;
        std::size_t changes;
    };
    // Three spares with two levels each hold six keysyms per change. Six capitals need six spares,
    // hence two changes. The fourth text has nine distinct keysyms, also two changes; the last has
    // 26, which fill four changes and leave two for a fifth.
    const Case cases[] = {
        {U"¤°·«»©", 1},                  // six keysyms fill three spares exactly
        {U"¤°·«»©¸", 2},                 // one more needs a second change
        {U"ÀÉÈÇÙÑ", 2},                  // capitals take a spare each
        {U"¤°¤°·«»©¤°·«»©¸¯´", 2},       // repeats cost nothing
        {U"¡¢£¤¥¦§¨©ª«¬®¯°±²³´µ¶·¸¹º»", 5},
    };
    const auto keyboard = SmallKeyboard();
    for (const Case& c : cases) {
        const auto syms = Syms(c.text);
        const auto plan = x11::PlanKeystrokes(syms, keyboard);
        ASSERT_TRUE(plan);
        EXPECT_EQ(MapChanges(*plan), c.changes) << syms.size();
        EXPECT_EQ(Replay(*plan, keyboard), syms);
    }
}

TEST(PlanKeystrokes, UsesAltGrLevelsOfSparesOnlyOnceLevelsOneAndTwoAreFull)
{
    auto keyboard = SmallKeyboard({93, 97});
    keyboard.hasFourLevels = true;
    // ¤ and ° fill levels 1 and 2 of 93, · and « those of 97. Only then does » take level 3 of 93.
    // Ñ needs a whole pair, so it goes to levels 3 and 4 of 97, and © falls back to the free level
    // 4 of 93.
    const auto syms = Syms(U"¤°·«»Ñ©¤");
    const auto plan = x11::PlanKeystrokes(syms, keyboard);
    ASSERT_TRUE(plan);
    ASSERT_EQ(plan->size(), 1u);
    EXPECT_EQ((*plan)[0].bindings,
              (std::vector<x11::Binding> {{93, 0xa4, 0xb0, 0xbb, 0xa9}, {97, 0xb7, 0xab, ntilde, Ntilde}}));
    EXPECT_EQ((*plan)[0].strokes[4], (x11::Stroke {93, x11::Level3Modifier}));
    EXPECT_EQ((*plan)[0].strokes[5], (x11::Stroke {97, x11::ShiftModifier | x11::Level3Modifier}));
    EXPECT_EQ(Replay(*plan, keyboard), syms);
    // One capital more than eight levels hold: a second change.
    const auto more = Syms(U"¤°·«»Ñ©¤Ø");
    const auto split = x11::PlanKeystrokes(more, keyboard);
    ASSERT_TRUE(split);
    EXPECT_EQ(MapChanges(*split), 2u);
    EXPECT_EQ(Replay(*split, keyboard), more);
}

TEST(PlanKeystrokes, RefusesMissingKeysymsWhenNoKeycodeIsSpare)
{
    const auto keyboard = SmallKeyboard({});
    // One keysym that cannot be placed refuses the whole text; there is no partial plan that types
    // just the 'a'. The same keyboard still plans a text whose keys are all on the map.
    EXPECT_FALSE(x11::PlanKeystrokes(Syms(U"a¤"), keyboard));
    const auto plan = x11::PlanKeystrokes(Syms(U"a A"), keyboard);
    ASSERT_TRUE(plan);
    EXPECT_EQ(Replay(*plan, keyboard), Syms(U"a A"));
}

TEST(PlanKeystrokes, WithoutShiftKeyUsesOneLevelPerSpare)
{
    auto keyboard = SmallKeyboard({93, 97});
    keyboard.hasShift = false;
    const auto syms = Syms(U"Ñ¤");
    const auto plan = x11::PlanKeystrokes(syms, keyboard);
    ASSERT_TRUE(plan);
    // With no Shift to reach level 2, Ñ stands alone on level 1 and two keysyms need two spares.
    // Replay is not used here, since it rejects a capital on an unshifted level.
    EXPECT_EQ((*plan)[0].bindings, (std::vector<x11::Binding> {{93, Ntilde, 0}, {97, 0xa4, 0}}));
    for (const auto& stroke : (*plan)[0].strokes)
        EXPECT_EQ(stroke.modifiers, x11::NoModifier);
}

TEST(PlanKeystrokes, EmptyTextNeedsNoBatch)
{
    const auto plan = x11::PlanKeystrokes({}, SmallKeyboard());
    ASSERT_TRUE(plan);
    // An empty plan is a success and differs from the refusal above, which holds no plan at all.
    EXPECT_TRUE(plan->empty());
}

TEST(X11KeystrokeSynthesizer, WithoutADisplaySaysWhyAndTypesNothing)
{
    glypher::shell::X11KeystrokeOptions options;
    // The test relies on no X server running as display 4242, so that connecting fails.
    options.displayName = ":4242";
    glypher::shell::X11KeystrokeSynthesizer synthesizer(options);
    EXPECT_EQ(synthesizer.Availability(), glypher::shell::TypingAvailability::NoDisplay);
    // Typing on a synthesizer that has no display reports failure through its return value, and
    // the focus question is answered with false.
    EXPECT_FALSE(synthesizer.TypeText(QStringLiteral("abc")));
    EXPECT_FALSE(synthesizer.PressEnter());
    EXPECT_FALSE(synthesizer.FocusIsOutside({}));
}
