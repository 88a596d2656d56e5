// The last candidate of OpenDesktop()'s list, for a session that no back-end
// takes: plain Qt's windows, and a typist that says the desktop offers no way
// to type for us.
#pragma once

#include "platform/DesktopCandidate.hpp"

namespace glypher::shell {

DesktopCandidate FallbackCandidate();

} // namespace glypher::shell
