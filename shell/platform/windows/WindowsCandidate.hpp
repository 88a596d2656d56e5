// Windows as WindowsDesktop.cpp's picker meets it.
#pragma once

#include "platform/DesktopCandidate.hpp"

namespace glypher::shell::windows {

// Any session: the SendInput typist (its thread waits until the tool first
// types) and the window system that hands the foreground back.
DesktopCandidate WindowsCandidate();

} // namespace glypher::shell::windows
