// The keymaps made for a text, compiled back with xkbcommon as a compositor
// would: every character's key must type exactly that character at the first
// level, with no modifier, on a key that types a character under the user's
// layouts too; Enter is the Enter key; what cannot be typed as text is refused.
#include <gtest/gtest.h>
#include <xkbcommon/xkbcommon.h>

#include <algorithm>
#include <cctype>
#include <cstdlib>
#include <memory>
#include <ostream>
#include <string>
#include <vector>

#include "platform/wayland/TextKeymap.hpp"

namespace {

using glypher::shell::wayland::BuildTextKeymap;
using glypher::shell::wayland::EnterKey;
using glypher::shell::wayland::IsTextKeymap;
using glypher::shell::wayland::Keysym;
using glypher::shell::wayland::KeysymForCharacter;
using glypher::shell::wayland::KeysymReturn;
using glypher::shell::wayland::MaxKeysPerKeymap;
using glypher::shell::wayland::MarkerKey;
using glypher::shell::wayland::SplitIntoKeymapRuns;
using glypher::shell::wayland::TextKeys;

bool IsTextKey(std::uint32_t evdev) { return std::find(TextKeys.begin(), TextKeys.end(), evdev) != TextKeys.end(); }

// Checks generated keymaps by compiling them with xkbcommon and asking the resulting state what
// each key types. Characters become keysyms, BuildTextKeymap turns those into keymap text, and
// Compiled makes a keymap and a fresh state from it. A text that does not compile leaves keymap
// and state null, so the tests assert on them before any query. Members are destroyed in reverse
// order, state before keymap before context. The remaining tests look at single characters, at
// recognising a keymap that xkbcommon has rewritten, and at cutting a long list into runs.
struct Compiled {
    // With no default include paths, a keymap text that included the system's xkb files would not
    // compile here: it has to be complete in itself.
    std::unique_ptr<xkb_context, decltype(&xkb_context_unref)> context {xkb_context_new(XKB_CONTEXT_NO_DEFAULT_INCLUDES),
                                                                         &xkb_context_unref};
    std::unique_ptr<xkb_keymap, decltype(&xkb_keymap_unref)> keymap {nullptr, &xkb_keymap_unref};
    std::unique_ptr<xkb_state, decltype(&xkb_state_unref)> state {nullptr, &xkb_state_unref};

    explicit Compiled(const std::string& text)
    {
        keymap.reset(xkb_keymap_new_from_string(context.get(), text.c_str(), XKB_KEYMAP_FORMAT_TEXT_V1,
                                                XKB_KEYMAP_COMPILE_NO_FLAGS));
        if (keymap)
            state.reset(xkb_state_new(keymap.get()));
    }
};

// A character without a keysym fails the test but does not end it. It is left out of the result,
// whose indices then no longer match those of the text.
std::vector<Keysym> KeysymsOf(const std::u32string& text)
{
    std::vector<Keysym> syms;
    for (const char32_t c : text) {
        const auto sym = KeysymForCharacter(c);
        EXPECT_TRUE(sym.has_value()) << "U+" << std::hex << static_cast<unsigned>(c);
        if (sym)
            syms.push_back(*sym);
    }
    return syms;
}

struct TextCase {
    const char* name;
    std::u32string text;
};

// Test names and failures show the case's name, not its bytes.
void PrintTo(const TextCase& value, std::ostream* out) { *out << value.name; }

class TextKeymapTypes : public testing::TestWithParam<TextCase> {};

TEST_P(TextKeymapTypes, EveryCharacterAsItselfAtTheFirstLevel)
{
    const std::vector<Keysym> syms = KeysymsOf(GetParam().text);
    const auto keymap = BuildTextKeymap(syms);
    Compiled compiled(keymap.text);
    ASSERT_TRUE(compiled.state) << keymap.text;
    for (std::size_t i = 0; i < syms.size(); ++i) {
        EXPECT_TRUE(IsTextKey(keymap.keys.at(syms[i]))) << "character " << i << " on " << keymap.keys.at(syms[i]);
        const xkb_keycode_t code = keymap.keys.at(syms[i]) + 8;
        EXPECT_EQ(xkb_keymap_num_levels_for_key(compiled.keymap.get(), code, 0), 1u);
        EXPECT_EQ(xkb_state_key_get_one_sym(compiled.state.get(), code), syms[i]);
        EXPECT_EQ(xkb_state_key_get_utf32(compiled.state.get(), code), static_cast<std::uint32_t>(GetParam().text[i]))
            << "character " << i;
    }
    // No key of the map changes a modifier, so none can stick.
    EXPECT_EQ(xkb_state_serialize_mods(compiled.state.get(), XKB_STATE_MODS_EFFECTIVE), 0u);
}

INSTANTIATE_TEST_SUITE_P(
    Texts, TextKeymapTypes,
    testing::Values(TextCase {"wave", U" ><((((°> Salut à tous <°))))><"},
                    TextCase {"leet", U"Tr@n$£4t€ ¥€$ 100° ¤§¶"},
                    TextCase {"smileys", U"¨¨°º©o¿,,¿o©º°¨¨ [O)4 :-) ;o) ^_^"},
                    TextCase {"capitals without their lower case", U"ÑØÅÆÞ ÀÉÈÇÙ ß ÿ"},
                    TextCase {"beyond Latin-1 and without legacy keysym", U"— “ok” ✓ 😀 ǅ ∰"},
                    TextCase {"notation characters and repeats", U"+^%~(){}[] aaa +++"}),
    [](const testing::TestParamInfo<TextCase>& param) {
        // Test names may hold only letters, digits and underscores: "beyond Latin-1" becomes
        // "beyond_Latin_1". The cast below is needed because isalnum is undefined for negative
        // char values.
        std::string name;
        for (const char c : std::string(param.param.name))
            name += std::isalnum(static_cast<unsigned char>(c)) ? c : '_';
        return name;
    });

TEST(TextKeymap, EnterIsTheEnterKeyOnEveryMap)
{
    // With the text or without it, and in a text long enough to fill the map.
    std::vector<Keysym> many;
    for (Keysym c = 0x100; c < 0x100 + 80; ++c)
        many.push_back(0x0100'0000 + c);
    many.push_back(KeysymReturn);
    for (const std::vector<Keysym>& syms : {std::vector<Keysym> {0x61, KeysymReturn}, std::vector<Keysym> {0x61},
                                            std::vector<Keysym> {KeysymReturn}, many}) {
        const auto keymap = BuildTextKeymap(syms);
        Compiled compiled(keymap.text);
        ASSERT_TRUE(compiled.state);
        EXPECT_EQ(keymap.keys.at(KeysymReturn), EnterKey);
        EXPECT_EQ(xkb_state_key_get_one_sym(compiled.state.get(), EnterKey + 8), KeysymReturn);
        const xkb_keysym_t* markerSyms = nullptr;
        EXPECT_EQ(xkb_keymap_key_get_syms_by_level(compiled.keymap.get(), MarkerKey + 8, 0, 0, &markerSyms), 0);
    }
}

TEST(TextKeymap, EveryKeyTypesACharacterUnderTheUsersLayoutsToo)
{
    // A client that reads a key late, through the user's keymap, or that acts
    // on the key's code, sees a character key there, never one with an action
    // of its own: the user's keymap has only characters and dead keys on
    // these keys, and no modifier; and Enter is Enter there too.
    auto context = std::unique_ptr<xkb_context, decltype(&xkb_context_unref)>(xkb_context_new(XKB_CONTEXT_NO_FLAGS),
                                                                              &xkb_context_unref);
    for (const char* layout : {"us", "fr", "de", "gb", "es", "it", "ch", "be", "ca", "br", "ru", "jp"}) {
        const xkb_rule_names names {"evdev", "pc105", layout, "", ""};
        auto user = std::unique_ptr<xkb_keymap, decltype(&xkb_keymap_unref)>(
            xkb_keymap_new_from_names(context.get(), &names, XKB_KEYMAP_COMPILE_NO_FLAGS), &xkb_keymap_unref);
        ASSERT_TRUE(user) << layout;
        auto state = std::unique_ptr<xkb_state, decltype(&xkb_state_unref)>(xkb_state_new(user.get()), &xkb_state_unref);
        EXPECT_EQ(xkb_state_key_get_one_sym(state.get(), EnterKey + 8), KeysymReturn) << layout;
        for (const std::uint32_t evdev : TextKeys) {
            const xkb_keysym_t sym = xkb_state_key_get_one_sym(state.get(), evdev + 8);
            const bool character = xkb_keysym_to_utf32(sym) >= 0x20 && sym != XKB_KEY_Delete;
            const bool dead = sym >= XKB_KEY_dead_grave && sym <= XKB_KEY_dead_greek;
            EXPECT_TRUE(character || dead) << layout << ": key " << evdev << " is keysym 0x" << std::hex << sym;
            // Pressed alone, it changes no modifier of the user's.
            xkb_state_update_key(state.get(), evdev + 8, XKB_KEY_DOWN);
            EXPECT_EQ(xkb_state_serialize_mods(state.get(), XKB_STATE_MODS_EFFECTIVE), 0u) << layout << ": key " << evdev;
            xkb_state_update_key(state.get(), evdev + 8, XKB_KEY_UP);
        }
    }
}

TEST(TextKeymap, CharactersWithoutLegacyKeysymTakeTheUnicodeForm)
{
    // The Unicode form is 0x01000000 plus the code point, so U+1F600 becomes 0x0101f600.
    EXPECT_EQ(KeysymForCharacter(U'😀'), 0x0100'0000u + 0x1f600u);
    EXPECT_EQ(KeysymForCharacter(U'∰'), 0x0100'0000u + 0x2230u);
    EXPECT_EQ(KeysymForCharacter(U'✓'), 0xaf3u); // checkmark, a legacy keysym
    EXPECT_EQ(KeysymForCharacter(U'€'), 0x20acu); // EuroSign, its legacy keysym
    EXPECT_EQ(KeysymForCharacter(U'°'), 0xb0u);
    EXPECT_EQ(KeysymForCharacter(U' '), 0x20u);
}

TEST(TextKeymap, RefusesWhatWouldActInsteadOfType)
{
    // C0 controls, DEL, two C1 controls, a surrogate, and the first value past the last code
    // point, U+10FFFF. The last two are casts because no character literal can name them.
    for (const char32_t c : {U'\0', U'\t', U'\n', U'\r', U'\x1b', U'\x7f', U'\x85', U'\x9f', char32_t(0xd800),
                             char32_t(0x110000)})
        EXPECT_FALSE(KeysymForCharacter(c).has_value()) << "U+" << std::hex << static_cast<unsigned>(c);
}

TEST(TextKeymap, TheSeatHandsOurKeymapBackUnderItsName)
{
    const auto keymap = BuildTextKeymap(KeysymsOf(U"abc"));
    Compiled compiled(keymap.text);
    ASSERT_TRUE(compiled.keymap);
    // xkbcommon writes the keymap out anew from its compiled form, so recognition cannot depend on
    // the layout of the text that was built. The string belongs to the caller and is released with
    // free.
    char* asSent = xkb_keymap_get_as_string(compiled.keymap.get(), XKB_KEYMAP_FORMAT_TEXT_V1);
    EXPECT_TRUE(IsTextKeymap(asSent));
    free(asSent);
    // A user's layout, as a compositor sends it, is not ours.
    xkb_rule_names names {"evdev", "pc105", "fr", "", ""};
    // This context keeps the default include paths, unlike Compiled's, because the rule names are
    // looked up in the system's xkb files.
    auto context = std::unique_ptr<xkb_context, decltype(&xkb_context_unref)>(xkb_context_new(XKB_CONTEXT_NO_FLAGS),
                                                                              &xkb_context_unref);
    xkb_keymap* user = xkb_keymap_new_from_names(context.get(), &names, XKB_KEYMAP_COMPILE_NO_FLAGS);
    ASSERT_NE(user, nullptr);
    char* userText = xkb_keymap_get_as_string(user, XKB_KEYMAP_FORMAT_TEXT_V1);
    EXPECT_FALSE(IsTextKeymap(userText));
    free(userText);
    xkb_keymap_unref(user);
}

TEST(TextKeymap, ManyDistinctCharactersAreSplitIntoRunsThatEachFitOneKeymap)
{
    std::vector<Keysym> syms;
    for (Keysym c = 0x100; c < 0x100 + 600; ++c) {
        syms.push_back(0x0100'0000 + c);
        syms.push_back(0x61); // a repeat in every run
    }
    const std::vector<std::size_t> ends = SplitIntoKeymapRuns(syms);
    ASSERT_FALSE(ends.empty());
    EXPECT_EQ(ends.back(), syms.size());
    std::size_t begin = 0;
    for (const std::size_t end : ends) {
        ASSERT_GT(end, begin);
        const std::vector<Keysym> run(syms.begin() + static_cast<std::ptrdiff_t>(begin),
                                      syms.begin() + static_cast<std::ptrdiff_t>(end));
        const auto keymap = BuildTextKeymap(run);
        EXPECT_LE(keymap.keys.size(), MaxKeysPerKeymap + 1); // and Return
        for (const Keysym sym : run)
            EXPECT_EQ(keymap.keys.count(sym), 1u); // every key of the run is on its map
        begin = end;
    }
    // 601 distinct, 'a' in every run: as few runs as fit.
    EXPECT_EQ(ends.size(), (600 + MaxKeysPerKeymap - 2) / (MaxKeysPerKeymap - 1));
    EXPECT_EQ(SplitIntoKeymapRuns({}), std::vector<std::size_t>());
    // Return is on every map: it never starts a run of its own.
    std::vector<Keysym> full(syms.begin(), syms.begin() + static_cast<std::ptrdiff_t>(ends.front()));
    full.push_back(KeysymReturn);
    EXPECT_EQ(SplitIntoKeymapRuns(full), std::vector<std::size_t> {full.size()});
}

} // namespace
