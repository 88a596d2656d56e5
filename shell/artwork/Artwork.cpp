// Loads the pictures that glypher-artwork painted at build time from the
// program's resources (see this folder's CMakeLists.txt).
#include "artwork/Artwork.hpp"

#include <QPixmap>
#include <QString>
#include <algorithm>

#include "artwork/Painting.hpp"

namespace glypher::shell::artwork {

namespace {

QString Resource(const QString& name)
{
    return QStringLiteral(":/glypher/artwork/") + name;
}

QString IconResource(int size)
{
    return Resource(QStringLiteral("hicolor-%1.png").arg(size));
}

template <typename Sizes>
bool Holds(const Sizes& sizes, int size)
{
    return std::find(sizes.begin(), sizes.end(), size) != sizes.end();
}

} // namespace

QImage ApplicationIconImage(int size)
{
    if (!Holds(IconSizes, size))
        return {};
    return QImage(IconResource(size));
}

QIcon ApplicationIcon()
{
    QIcon icon;
    // With its size given, a file is only read when that size is drawn.
    for (const int size : IconSizes)
        icon.addFile(IconResource(size), QSize(size, size));
    return icon;
}

QImage ReuseArrowImage()
{
    return QImage(Resource(QStringLiteral("reuse-arrow.png")));
}

QCursor SyringeCursor()
{
    return QCursor(QPixmap(Resource(QStringLiteral("syringe.png"))), painting::SyringeHotSpot.x(),
                   painting::SyringeHotSpot.y());
}

QImage BrowserCursorImage(int size)
{
    if (!Holds(BrowserSizes, size))
        return {};
    return QImage(Resource(QStringLiteral("browser-%1.png").arg(size)));
}

QCursor BrowserCursor()
{
    return QCursor(QPixmap(Resource(QStringLiteral("browser-32.png"))), painting::BrowserHotSpot.x(),
                   painting::BrowserHotSpot.y());
}

QImage SplashPicture()
{
    return QImage(Resource(QStringLiteral("splash.png")));
}

} // namespace glypher::shell::artwork
