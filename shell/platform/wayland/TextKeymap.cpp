#include "platform/wayland/TextKeymap.hpp"

#include <xkbcommon/xkbcommon.h>

#include <cstdio>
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

TextKeymap BuildTextKeymap(const std::vector<Keysym>& keysyms)
{
    TextKeymap keymap;
    std::string keycodes;
    std::string symbols;
    char line[96];
    for (const Keysym sym : keysyms) {
        if (keymap.keys.count(sym) != 0 || keymap.keys.size() >= MaxKeysPerKeymap)
            continue;
        const auto evdev = static_cast<std::uint32_t>(keymap.keys.size() + 1);
        keymap.keys.emplace(sym, evdev);
        // Key names stay within four characters and keysyms are written as
        // numbers: XWayland compiles the keymap with xkbcomp, which is stricter
        // than xkbcommon and knows fewer keysym names.
        std::snprintf(line, sizeof line, "  <K%03u> = %u;\n", evdev + 8, evdev + 8);
        keycodes += line;
        std::snprintf(line, sizeof line, "  key <K%03u> { [ 0x%x ] };\n", evdev + 8, sym);
        symbols += line;
    }
    const std::string name = TextKeymapName;
    keymap.text = "xkb_keymap {\n"
                  "xkb_keycodes \"" + name + "\" {\n  minimum = 8;\n  maximum = 255;\n" + keycodes + "};\n"
                  "xkb_types \"" + name + "\" {\n"
                  "  type \"ONE_LEVEL\" { modifiers = none; level_name[Level1] = \"Any\"; };\n"
                  "};\n"
                  "xkb_compatibility \"" + name + "\" { };\n"
                  "xkb_symbols \"" + name + "\" {\n" + symbols + "};\n"
                  "};\n";
    return keymap;
}

std::vector<std::size_t> SplitIntoKeymapRuns(const std::vector<Keysym>& keysyms, std::size_t maxDistinct)
{
    std::vector<std::size_t> ends;
    std::unordered_set<Keysym> run;
    for (std::size_t i = 0; i < keysyms.size(); ++i) {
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
