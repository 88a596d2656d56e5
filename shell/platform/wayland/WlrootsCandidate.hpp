// wlroots desktops (sway) as OpenDesktop() meets them.
#pragma once

#include "platform/DesktopCandidate.hpp"

namespace glypher::shell::wayland {

// A Wayland session whose compositor takes a virtual keyboard and lists its
// toplevels, so that the focus can be handed back where minimising is
// ignored. Typing through XWayland would reach only XWayland windows:
// elsewhere it declines, and the next candidate is tried.
DesktopCandidate WlrootsCandidate();

} // namespace glypher::shell::wayland
