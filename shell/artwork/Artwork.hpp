// The tool's own pictures, drawn in code with QPainter: nothing is loaded
// from files. Needs a QGuiApplication (any platform, offscreen included).
#pragma once

#include <QCursor>
#include <QIcon>
#include <QImage>

namespace glypher::shell::artwork {

// The tool's icon at size x size pixels (16 to 256); 32 is the window's.
QImage ApplicationIconImage(int size);
// Every size of the icon, for the window and the desktop.
QIcon ApplicationIcon();
// The upward arrow of the "reuse the result" button: 32 x 32, 16 colours.
QImage ReuseArrowImage();
// The syringe pointer over "Injecter": 32 x 32, 16 colours, with its hot spot.
QCursor SyringeCursor();
// The browser pointer over the makers' label: a generic globe, at 48, 32 and 16 pixels.
QImage BrowserCursorImage(int size);
QCursor BrowserCursor();
// The splash picture: 307 x 134 with the tool's name.
QImage SplashPicture();

} // namespace glypher::shell::artwork
