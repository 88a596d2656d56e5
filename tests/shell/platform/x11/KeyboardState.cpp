/*
 * Turns the keyboard of an X server into plain values that a test can compare, and can use up the
 * keycodes that have no keysym for a while. The three readers ask the server anew at each call and
 * change nothing, so one call before an action and one after it show what it changed. The other
 * two functions write the core map and form a pair: the list the first returns is what the second
 * needs, on the same server, to free those keycodes. No state is kept here, and the connection
 * stays the caller's.
 */
#include "KeyboardState.hpp"

#include <QString>
#include <algorithm>

#include <X11/XKBlib.h>
#include <X11/Xlib.h>
#include <X11/keysym.h>

namespace glypher::shell::test {

// The core map comes first, then the modifier map, then XKB, because a change to XKB types,
// actions or explicit flags need not show in the core keysyms.
QByteArray KeymapDump(Display* display)
{
    QByteArray out;
    int minCode = 0;
    int maxCode = 0;
    XDisplayKeycodes(display, &minCode, &maxCode);
    int perCode = 0;
    // The reply is one flat array with perCode keysyms for each keycode from minCode on: with
    // minCode 8 and perCode 7, keycode 38 starts at (38 - 8) * 7 = 210.
    KeySym* core = XGetKeyboardMapping(display, static_cast<KeyCode>(minCode), maxCode - minCode + 1, &perCode);
    for (int code = minCode; code <= maxCode; ++code) {
        out += QByteArray::number(code) + ':';
        for (int i = 0; i < perCode; ++i)
            out += ' ' + QByteArray::number(static_cast<qulonglong>(core[(code - minCode) * perCode + i]), 16);
        out += '\n';
    }
    XFree(core);
    XModifierKeymap* modmap = XGetModifierMapping(display);
    // Eight modifiers with max_keypermod slots each; an unused slot holds 0 and is printed as
    // well.
    for (int i = 0; i < 8 * modmap->max_keypermod; ++i)
        out += QByteArray::number(modmap->modifiermap[i]) + ' ';
    out += '\n';
    XFreeModifiermap(modmap);

    // Both masks are needed: symbols, types and modmap belong to the client part, while actions,
    // explicit flags and vmodmap belong to the server part.
    XkbDescPtr xkb = XkbGetMap(display, XkbAllClientInfoMask | XkbAllServerInfoMask, XkbUseCoreKbd);
    if (xkb == nullptr)
        return out + "no xkb\n";
    for (int code = xkb->min_key_code; code <= xkb->max_key_code; ++code) {
        const XkbSymMapRec& map = xkb->map->key_sym_map[code];
        out += "xkb " + QByteArray::number(code) + " g" + QByteArray::number(map.group_info) + " w"
            + QByteArray::number(map.width) + " t";
        for (int g = 0; g < XkbKeyNumGroups(xkb, code); ++g)
            out += QByteArray::number(map.kt_index[g]) + ',';
        out += " s";
        for (int i = 0; i < XkbKeyNumSyms(xkb, code); ++i)
            out += QByteArray::number(static_cast<qulonglong>(XkbKeySymsPtr(xkb, code)[i]), 16) + ',';
        out += " a";
        if (XkbKeyHasActions(xkb, code)) {
            for (int i = 0; i < XkbKeyNumActions(xkb, code); ++i) {
                const XkbAction& action = XkbKeyActionsPtr(xkb, code)[i];
                for (const unsigned char byte : action.any.data)
                    out += QByteArray::number(byte, 16);
                out += QByteArray::number(action.type) + ',';
            }
        }
        out += " e" + QByteArray::number(xkb->server->c_explicit[code]) + " m" + QByteArray::number(xkb->map->modmap[code])
            + " v" + QByteArray::number(xkb->server->vmodmap[code]) + '\n';
    }
    XkbFreeKeyboard(xkb, 0, True);
    return out;
}

QList<int> KeysDown(Display* display)
{
    char keys[32] {};
    XQueryKeymap(display, keys);
    QList<int> down;
    // One bit per keycode, lowest bit first: keycode 38 is bit 6 of byte 4.
    for (int code = 0; code < 256; ++code)
        if (keys[code / 8] & (1 << (code % 8)))
            down.append(code);
    return down;
}

QByteArray ModifierState(Display* display)
{
    XkbStateRec state {};
    XkbGetState(display, XkbUseCoreKbd, &state);
    // The modifiers are printed as decimal masks, so Caps Lock alone (the Lock bit) reads "locked
    // 2".
    return QStringLiteral("base %1 latched %2 locked %3 group %4")
        .arg(state.base_mods)
        .arg(state.latched_mods)
        .arg(state.locked_mods)
        .arg(state.locked_group)
        .toUtf8();
}

QList<int> TakeEverySpareKeycode(Display* display)
{
    int minCode = 0, maxCode = 0, perCode = 0;
    XDisplayKeycodes(display, &minCode, &maxCode);
    KeySym* core = XGetKeyboardMapping(display, static_cast<KeyCode>(minCode), maxCode - minCode + 1, &perCode);
    QList<int> taken;
    // Keycode 8 is passed over even when it has no keysym, and so is not in the returned list.
    for (int code = std::max(minCode, 9); code <= maxCode; ++code) {
        const KeySym* syms = core + (code - minCode) * perCode;
        if (std::all_of(syms, syms + perCode, [](KeySym sym) { return sym == NoSymbol; })) {
            KeySym f35 = XK_F35;
            XChangeKeyboardMapping(display, code, 1, &f35, 1);
            taken.append(code);
        }
    }
    XFree(core);
    // Waits until the server has handled the changes, so that other clients find no spare keycode
    // once this returns.
    XSync(display, False);
    return taken;
}

void GiveSpareKeycodesBack(Display* display, const QList<int>& keycodes)
{
    for (const int code : keycodes) {
        // A lone NoSymbol leaves the keycode with no keysym at all, which is what
        // TakeEverySpareKeycode looks for.
        KeySym none = NoSymbol;
        XChangeKeyboardMapping(display, code, 1, &none, 1);
    }
    XSync(display, False);
}

} // namespace glypher::shell::test
