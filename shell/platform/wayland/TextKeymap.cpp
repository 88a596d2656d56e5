#include "platform/wayland/TextKeymap.hpp"

#include <xkbcommon/xkbcommon.h>

#include <cstdio>
#include <cstdlib>
#include <unordered_set>

namespace glypher::shell::wayland {

std::optional<Keysym> KeysymForCharacter(char32_t character)
{
    const bool control = character < 0x20 || (character >= 0x7f && character <= 0x9f);
    const bool surrogate = character >= 0xd800 && character <= 0xdfff;
    if (control || surrogate || character > 0x10ffff)
        return std::nullopt;
    const xkb_keysym_t sym = xkb_utf32_to_keysym(static_cast<std::uint32_t>(character));
    // Function keys (Return, Tab, Delete...) would act, not type.
    if (sym == XKB_KEY_NoSymbol || (sym >= 0xff00 && sym <= 0xffff))
        return std::nullopt;
    return sym;
}

namespace {

// The compatibility map of a standard keymap (xkeyboard-config's US layout),
// as xkbcommon writes it. XWayland drops a keymap whose compatibility map is
// empty, and X clients reading the keymap back through xkbcommon-x11 (every Qt
// X11 window, the tool's own too) fail on one as bare as a single
// interpretation and lose their connection. Empty when xkeyboard-config's
// files are missing.
std::string StandardCompatibility()
{
    std::string section;
    xkb_context* context = xkb_context_new(XKB_CONTEXT_NO_FLAGS);
    if (context == nullptr)
        return section;
    const xkb_rule_names names {"evdev", "pc105", "us", "", ""};
    if (xkb_keymap* keymap = xkb_keymap_new_from_names(context, &names, XKB_KEYMAP_COMPILE_NO_FLAGS)) {
        if (char* text = xkb_keymap_get_as_string(keymap, XKB_KEYMAP_FORMAT_TEXT_V1)) {
            const std::string all(text);
            std::free(text);
            const std::size_t begin = all.find("xkb_compatibility");
            const std::size_t end = all.find("\n};\n", begin);
            if (begin != std::string::npos && end != std::string::npos)
                section = all.substr(begin, end + 4 - begin);
        }
        xkb_keymap_unref(keymap);
    }
    xkb_context_unref(context);
    return section;
}

} // namespace

TextKeymap BuildTextKeymap(const std::vector<Keysym>& keysyms)
{
    TextKeymap keymap;
    std::string keycodes;
    std::string symbols;
    char line[96];
    auto addKey = [&](Keysym sym, std::uint32_t evdev) {
        keymap.keys.emplace(sym, evdev);
        // Key names stay within four characters and keysyms are written as
        // numbers: XWayland compiles the keymap with xkbcomp, which is stricter
        // than xkbcommon and knows fewer keysym names.
        std::snprintf(line, sizeof line, "  <K%03u> = %u;\n", evdev + 8, evdev + 8);
        keycodes += line;
        std::snprintf(line, sizeof line, "  key <K%03u> { type = \"ONE_LEVEL\", [ 0x%x ] };\n", evdev + 8, sym);
        symbols += line;
    };
    addKey(KeysymReturn, EnterKey);
    std::size_t used = 0;
    for (const Keysym sym : keysyms) {
        if (keymap.keys.count(sym) != 0 || used >= TextKeys.size())
            continue;
        addKey(sym, TextKeys[used++]);
    }
    std::snprintf(line, sizeof line, "  <K%03u> = %u;\n", MarkerKey + 8, MarkerKey + 8);
    keycodes += line; // the marker key: a keycode with no symbol
    const std::string name = TextKeymapName;
    static const std::string standardCompatibility = StandardCompatibility();
    const std::string compatibility = !standardCompatibility.empty() ? standardCompatibility
        : "xkb_compatibility \"" + name + "\" {\n"
          "  interpret Any+AnyOfOrNone(all) { action = SetMods(modifiers = modMapMods, clearLocks); };\n"
          "};\n";
    keymap.text = "xkb_keymap {\n"
                  "xkb_keycodes \"" + name + "\" {\n  minimum = 8;\n  maximum = 255;\n" + keycodes + "};\n"
                  // X servers refuse a keymap without the four canonical types.
                  "xkb_types \"" + name + "\" {\n"
                  "  virtual_modifiers NumLock;\n"
                  "  type \"ONE_LEVEL\" { modifiers = none; level_name[Level1] = \"Any\"; };\n"
                  "  type \"TWO_LEVEL\" { modifiers = Shift; map[Shift] = Level2;\n"
                  "    level_name[Level1] = \"Base\"; level_name[Level2] = \"Shift\"; };\n"
                  "  type \"ALPHABETIC\" { modifiers = Shift+Lock; map[Shift] = Level2; map[Lock] = Level2;\n"
                  "    level_name[Level1] = \"Base\"; level_name[Level2] = \"Caps\"; };\n"
                  "  type \"KEYPAD\" { modifiers = Shift+NumLock; map[Shift] = Level2; map[NumLock] = Level2;\n"
                  "    level_name[Level1] = \"Base\"; level_name[Level2] = \"Number\"; };\n"
                  "};\n"
                  + compatibility +
                  // No key sets a modifier (none is in a modifier map), so the
                  // interpretations of the compatibility map stay idle.
                  "xkb_symbols \"" + name + "\" {\n" + symbols + "};\n"
                  "};\n";
    return keymap;
}

std::vector<std::size_t> SplitIntoKeymapRuns(const std::vector<Keysym>& keysyms, std::size_t maxDistinct)
{
    std::vector<std::size_t> ends;
    std::unordered_set<Keysym> run;
    for (std::size_t i = 0; i < keysyms.size(); ++i) {
        if (keysyms[i] == KeysymReturn)
            continue; // on every keymap
        if (run.count(keysyms[i]) == 0 && run.size() >= maxDistinct) {
            ends.push_back(i);
            run.clear();
        }
        run.insert(keysyms[i]);
    }
    if (!keysyms.empty())
        ends.push_back(keysyms.size());
    return ends;
}

bool IsTextKeymap(const std::string& keymapText)
{
    return keymapText.find(std::string("\"") + TextKeymapName + "\"") != std::string::npos;
}

} // namespace glypher::shell::wayland
