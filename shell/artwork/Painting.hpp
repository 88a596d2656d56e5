// The tool's pictures, painted with QPainter. glypher-artwork runs these at
// build time and the tool loads its PNG files (Artwork.hpp), so nothing is
// painted at start; the tests check that both are the same pixels. Needs a
// QGuiApplication (the offscreen platform is enough).
#pragma once

#include <QImage>
#include <QPoint>

class QPainter;

namespace glypher::shell::artwork::painting {

// Where the pointers click: the drawn tips.
inline constexpr QPoint SyringeHotSpot {1, 1};
inline constexpr QPoint BrowserHotSpot {1, 1};

// The tool's icon at size x size pixels (16 to 256); 32 and below keep to 256 colours.
QImage Icon(int size);
// The icon's drawing at size x size, on any paint device (an image, or an SVG
// file for the scalable icon, drawn as at 256); the colour limit is Icon's.
void PaintIcon(QPainter& painter, int size);
// The upward arrow of the "reuse the result" button: 32 x 32, 16 colours.
QImage ReuseArrow();
// The syringe pointer's picture: 32 x 32, 16 colours, tip at SyringeHotSpot.
QImage Syringe();
// The browser pointer's picture, a generic globe, at 16 to 48 pixels.
QImage Browser(int size);
// The splash picture: 307 x 134 with the tool's name.
QImage Splash();

} // namespace glypher::shell::artwork::painting
