// The tool's own pictures, painted at build time (Painting.hpp) and built
// into the program as PNG resources: loading one decodes it, nothing is
// painted at start. Needs a QGuiApplication.
#pragma once

#include <QCursor>
#include <QIcon>
#include <QImage>

#include "artwork/PictureSizes.hpp"

namespace glypher::shell::artwork {

// The tool's icon at one of IconSizes (a null image at any other); 32 is the window's.
QImage ApplicationIconImage(int size);
// Every size of the icon; each is decoded when something asks for it, and
// not kept.
QIcon ApplicationIcon();
// The sizes of it that title bars, taskbars and window lists take from a
// window, up to WindowIconLargest. An X11 window carries every size of its
// icon in a property; the larger ones (about 330 KB of it, and their decoding
// at start) serve only software centres and docks, which read the installed
// icons of the desktop entry instead.
inline constexpr int WindowIconLargest = 64;
QIcon WindowIcon();
// The upward arrow of the "reuse the result" button: 32 x 32, 16 colours.
QImage ReuseArrowImage();
// The syringe pointer over "Injecter": 32 x 32, 16 colours, with its hot spot.
QCursor SyringeCursor();
// The browser pointer over the makers' label, a generic globe, at one of
// BrowserSizes (a null image at any other); the pointer is the 32-pixel one.
QImage BrowserCursorImage(int size);
QCursor BrowserCursor();
// The splash picture: 307 x 134 with the tool's name.
QImage SplashPicture();

} // namespace glypher::shell::artwork
