// Loads the pictures that glypher-artwork painted at build time from the
// program's resources (see this folder's CMakeLists.txt).
#include "artwork/Artwork.hpp"

#include <QIconEngine>
#include <QImageReader>
#include <QPainter>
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

// Every picture is a PNG: read as one, with the built-in reader. Left to
// guess, Qt loads every image plugin (GIF, ICO, JPEG and their libraries)
// to ask each whether it reads PNG.
QImage Load(const QString& path)
{
    QImageReader reader(path, "png");
    reader.setAutoDetectImageFormat(false);
    return reader.read();
}

template <typename Sizes>
bool Holds(const Sizes& sizes, int size)
{
    return std::find(sizes.begin(), sizes.end(), size) != sizes.end();
}

// The application icon, decoded from the resources each time a size is asked
// for and kept by no one: the window system asks once, when a window is
// created, and the icon then costs no memory while the tool runs. One look
// for every mode and state (it is a window's icon, never a button's).
class ResourceIconEngine final : public QIconEngine {
public:
    // Sizes above `largest` are left out.
    explicit ResourceIconEngine(int largest) : largest_(largest) {}

    void paint(QPainter* painter, const QRect& rect, QIcon::Mode mode, QIcon::State state) override
    {
        painter->drawPixmap(rect, pixmap(rect.size(), mode, state));
    }

    QSize actualSize(const QSize& size, QIcon::Mode, QIcon::State) override
    {
        const int side = std::min(size.width(), size.height());
        const int best = std::min(Best(side), side);
        return QSize(best, best);
    }

    QPixmap pixmap(const QSize& size, QIcon::Mode, QIcon::State) override
    {
        const int side = std::min(size.width(), size.height());
        QPixmap picture = QPixmap::fromImage(Load(IconResource(Best(side))));
        // Never larger than asked, as any icon.
        if (picture.width() > side)
            picture = picture.scaled(side, side, Qt::KeepAspectRatio, Qt::SmoothTransformation);
        return picture;
    }

    QList<QSize> availableSizes(QIcon::Mode, QIcon::State) override
    {
        QList<QSize> sizes;
        for (const int size : IconSizes)
            if (size <= largest_)
                sizes.append(QSize(size, size));
        return sizes;
    }

    QIconEngine* clone() const override { return new ResourceIconEngine(largest_); }
    QString key() const override { return QStringLiteral("glypher-resources"); }

private:
    // The largest size not above `side`, or the smallest of all.
    int Best(int side) const
    {
        int best = *std::min_element(IconSizes.begin(), IconSizes.end());
        for (const int size : IconSizes)
            if (size <= side && size <= largest_ && size > best)
                best = size;
        return best;
    }

    int largest_;
};

} // namespace

QImage ApplicationIconImage(int size)
{
    if (!Holds(IconSizes, size))
        return {};
    return Load(IconResource(size));
}

QIcon ApplicationIcon()
{
    return QIcon(new ResourceIconEngine(*std::max_element(IconSizes.begin(), IconSizes.end())));
}

QIcon WindowIcon()
{
    return QIcon(new ResourceIconEngine(WindowIconLargest));
}

QImage ReuseArrowImage()
{
    return Load(Resource(QStringLiteral("reuse-arrow.png")));
}

QCursor SyringeCursor()
{
    return QCursor(QPixmap::fromImage(Load(Resource(QStringLiteral("syringe.png")))), painting::SyringeHotSpot.x(),
                   painting::SyringeHotSpot.y());
}

QImage BrowserCursorImage(int size)
{
    if (!Holds(BrowserSizes, size))
        return {};
    return Load(Resource(QStringLiteral("browser-%1.png").arg(size)));
}

QCursor BrowserCursor()
{
    return QCursor(QPixmap::fromImage(Load(Resource(QStringLiteral("browser-32.png")))), painting::BrowserHotSpot.x(),
                   painting::BrowserHotSpot.y());
}

QImage SplashPicture()
{
    return Load(Resource(QStringLiteral("splash.png")));
}

} // namespace glypher::shell::artwork
