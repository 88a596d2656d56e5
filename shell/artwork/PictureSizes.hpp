// The sizes the pictures come in, from the one list of each in this folder's
// CMakeLists.txt: painted, built in, installed and checked from there.
#pragma once

#include <array>

namespace glypher::shell::artwork {

// The application icon's.
inline constexpr std::array IconSizes {GLYPHER_ICON_SIZES};
// The browser pointer's pictures.
inline constexpr std::array BrowserSizes {GLYPHER_BROWSER_SIZES};

} // namespace glypher::shell::artwork
