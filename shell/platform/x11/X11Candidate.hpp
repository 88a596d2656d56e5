// The X11 desktop as OpenDesktop() meets it: its candidate, and the window
// system of any back-end whose windows are X11 clients.
#pragma once

#include <memory>

#include "platform/DesktopCandidate.hpp"
#include "platform/WindowSystem.hpp"

namespace glypher::shell::x11 {

// Any session that is not Wayland: XTest + XKB typing (its display connection
// and thread wait until the tool first types), with glypher-keyboard-guard.
DesktopCandidate X11Candidate();

// The window system for windows shown as X11 clients: frame-aware centring
// when the back-end has no window system of its own; otherwise its own
// (sway's, when the user forces QT_QPA_PLATFORM=xcb), told all the same when
// another X client destroys a window, which that back-end knows nothing of.
std::unique_ptr<WindowSystem> ForX11Clients(std::unique_ptr<WindowSystem> own);

} // namespace glypher::shell::x11
