// Tells a window of another glypher process (its main window or splash) from
// any other: by WM_CLASS ("glypher", as the tool names itself) and the
// process named in _NET_WM_PID. Reads properties only; plain Xlib.
#pragma once

typedef struct _XDisplay Display;

namespace glypher::shell::xlib {

// Whether `window`, or the nearest window above it that has a WM_CLASS, is
// another glypher process's. False for this process's own and when unknown.
bool IsOtherGlypherWindow(Display* display, unsigned long window);

} // namespace glypher::shell::xlib
