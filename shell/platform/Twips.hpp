// Window layouts are given in twips (1/1440 inch). Qt's device-independent
// pixels are 1/96 inch, so 15 twips make one, and high-DPI screens scale them.
#pragma once

#include <QRect>
#include <cmath>

namespace glypher::shell {

inline constexpr int TwipsPerPixel = 15;

inline int TwipsToPixels(int twips) { return static_cast<int>(std::lround(twips / double(TwipsPerPixel))); }

inline QRect TwipsRect(int left, int top, int width, int height)
{
    return QRect(TwipsToPixels(left), TwipsToPixels(top), TwipsToPixels(width), TwipsToPixels(height));
}

} // namespace glypher::shell
