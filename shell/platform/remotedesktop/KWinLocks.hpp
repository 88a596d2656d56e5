// KDE Plasma's own word on the user's locks, for when the tool's windows are
// Wayland windows (XWayland then does not know them): Caps Lock through
// KWin's key-state protocol, which KWin grants to programs whose desktop
// entry asks for it, and the layout in use through KWin's keyboard-layouts
// D-Bus service, there when the user has several. What cannot be read is
// taken as off, or as the first layout. Blocks the calling thread, bounded.
#pragma once

#include <chrono>
#include <optional>

#include "platform/remotedesktop/LayoutKeys.hpp"

namespace glypher::shell::remotedesktop {

// None when neither could be read (not KDE Plasma, or no answer in time).
std::optional<KeyboardLocks> ReadKWinLocks(std::chrono::milliseconds within);

} // namespace glypher::shell::remotedesktop
