// Small questions about the X11 display the tool runs on.
#pragma once

namespace glypher::shell::x11 {

// True when $DISPLAY names a display that accepts a connection.
bool DisplayReachable();

} // namespace glypher::shell::x11
