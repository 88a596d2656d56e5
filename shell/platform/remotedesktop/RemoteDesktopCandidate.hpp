// KDE Plasma, GNOME and any desktop whose portal lends a keyboard, as
// OpenDesktop() meets them.
#pragma once

#include "platform/DesktopCandidate.hpp"

namespace glypher::shell::remotedesktop {

// Any Wayland session: what the session bus offers decides, when the tool
// first types (asking the bus starts the portal, which the start of the tool
// has no use for); mutter's own service only where no portal back-end lends
// a keyboard. With glypher-portal-keyboard-guard.
DesktopCandidate RemoteDesktopCandidate();

} // namespace glypher::shell::remotedesktop
