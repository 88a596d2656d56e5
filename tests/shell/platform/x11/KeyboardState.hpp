// What the injection tests compare before and after typing: the keyboard map
// (core and XKB, every key), the keys held down and the modifier state; and a
// map with no spare keycode left, as another program might leave it.
#pragma once

#include <QByteArray>
#include <QList>

typedef struct _XDisplay Display;

namespace glypher::shell::test {

// Every keycode's core keysyms, the modifier map, and per key the XKB
// groups, types, symbols, actions and explicit flags, as text.
QByteArray KeymapDump(Display* display);
QList<int> KeysDown(Display* display);
// Base, latched and locked modifiers and the locked group, as text.
QByteArray ModifierState(Display* display);

// Binds F35 to every keycode that has no keysym; returns those keycodes.
QList<int> TakeEverySpareKeycode(Display* display);
// Makes these keycodes spare again.
void GiveSpareKeycodesBack(Display* display, const QList<int>& keycodes);

} // namespace glypher::shell::test
