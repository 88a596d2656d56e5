// Checks the pictures for what their users rely on: sizes, colour limits,
// transparency, hot spots on the tip, and a splash that shows the name; and
// that what the program loads is, pixel for pixel, what the code paints.
#include <QFile>
#include <QFontInfo>
#include <QPixmap>
#include <QPainter>
#include <QSet>
#include <QSvgRenderer>
#include <QTest>

#include "artwork/Artwork.hpp"
#include "artwork/Painting.hpp"

namespace art = glypher::shell::artwork;
namespace paint = glypher::shell::artwork::painting;

namespace {

int ColourCount(const QImage& image)
{
    const QImage argb = image.convertToFormat(QImage::Format_ARGB32);
    QSet<QRgb> colours;
    for (int y = 0; y < argb.height(); ++y)
        for (int x = 0; x < argb.width(); ++x)
            colours.insert(argb.pixel(x, y));
    return static_cast<int>(colours.size());
}

bool Opaque(const QImage& image, int x, int y) { return qAlpha(image.pixel(x, y)) >= 128; }

int TransparentShare(const QImage& image)
{
    int clear = 0;
    for (int y = 0; y < image.height(); ++y)
        for (int x = 0; x < image.width(); ++x)
            clear += qAlpha(image.pixel(x, y)) == 0 ? 1 : 0;
    return 100 * clear / (image.width() * image.height());
}

// The smallest x + y over the opaque pixels: a pointer whose tip is at the
// top-left must have its hot spot there.
int NearestOpaqueDiagonal(const QImage& image)
{
    int best = image.width() + image.height();
    for (int y = 0; y < image.height(); ++y)
        for (int x = 0; x < image.width(); ++x)
            if (Opaque(image, x, y))
                best = std::min(best, x + y);
    return best;
}

void CheckPointer(const QCursor& cursor, int size, int maxColours, int minTransparentPercent)
{
    const QImage image = cursor.pixmap().toImage().convertToFormat(QImage::Format_ARGB32);
    QCOMPARE(image.size(), QSize(size, size));
    if (maxColours > 0)
        QVERIFY2(ColourCount(image) <= maxColours, qPrintable(QString::number(ColourCount(image))));
    const QPoint hot = cursor.hotSpot();
    QVERIFY(image.rect().contains(hot));
    QVERIFY2(Opaque(image, hot.x(), hot.y()), "the hot spot must be on the drawn tip");
    QVERIFY2(hot.x() + hot.y() <= NearestOpaqueDiagonal(image) + 1, "nothing may stick out beyond the tip");
    QVERIFY2(TransparentShare(image) >= minTransparentPercent, "a pointer must let the window show around it");
    QCOMPARE(qAlpha(image.pixel(size - 1, 0)), 0);
    QCOMPARE(qAlpha(image.pixel(0, size - 1)), 0);
}

// The first pixel where two pictures differ, or an empty text when they are
// the same size and every pixel is the same, as stored and as shown (premultiplied).
QString FirstDifference(const QImage& loaded, const QImage& painted)
{
    if (loaded.isNull() || loaded.size() != painted.size())
        return QStringLiteral("size %1x%2, painted %3x%4")
            .arg(loaded.width()).arg(loaded.height()).arg(painted.width()).arg(painted.height());
    for (const QImage::Format format : {QImage::Format_ARGB32, QImage::Format_ARGB32_Premultiplied}) {
        const QImage a = loaded.convertToFormat(format);
        const QImage b = painted.convertToFormat(format);
        for (int y = 0; y < a.height(); ++y)
            for (int x = 0; x < a.width(); ++x)
                if (a.pixel(x, y) != b.pixel(x, y))
                    return QStringLiteral("pixel %1,%2: %3, painted %4")
                        .arg(x).arg(y).arg(a.pixel(x, y), 8, 16, QLatin1Char('0')).arg(b.pixel(x, y), 8, 16, QLatin1Char('0'));
    }
    return {};
}

int Luminance(QRgb c) { return (299 * qRed(c) + 587 * qGreen(c) + 114 * qBlue(c)) / 1000; }

} // namespace

class ArtworkTest : public QObject {
    Q_OBJECT

private slots:
    void iconAtEverySize_data()
    {
        QTest::addColumn<int>("size");
        for (const int size : art::IconSizes)
            QTest::addRow("%d", size) << size;
    }

    void iconAtEverySize()
    {
        QFETCH(int, size);
        const QImage icon = art::ApplicationIconImage(size).convertToFormat(QImage::Format_ARGB32);
        QCOMPARE(icon.size(), QSize(size, size));
        // Transparent around the bubble, solid in its middle.
        QCOMPARE(qAlpha(icon.pixel(0, 0)), 0);
        QCOMPARE(qAlpha(icon.pixel(size - 1, size - 1)), 0);
        QCOMPARE(qAlpha(icon.pixel(size / 2, size / 3)), 255);
        QVERIFY(TransparentShare(icon) >= 10);
        if (size <= 32)
            QVERIFY2(ColourCount(icon) <= 256, qPrintable(QString::number(ColourCount(icon))));
        // Something is drawn on the bubble, not just a flat fill.
        QVERIFY(ColourCount(icon) >= 12);
    }

    void iconHoldsEverySize()
    {
        const QIcon icon = art::ApplicationIcon();
        const QList<QSize> sizes = icon.availableSizes();
        QCOMPARE(sizes.size(), static_cast<qsizetype>(art::IconSizes.size()));
        for (const int size : art::IconSizes) {
            QVERIFY2(sizes.contains(QSize(size, size)), qPrintable(QString::number(size)));
            // What the window system gets at that size is the picture itself.
            const QString difference =
                FirstDifference(icon.pixmap(QSize(size, size)).toImage(), paint::Icon(size));
            QVERIFY2(difference.isEmpty(), qPrintable(QString::number(size) + QStringLiteral(": ") + difference));
        }
    }

    void windowIconHoldsTheSmallerSizesOnly()
    {
        // What the window carries: every size up to the largest a title bar,
        // taskbar or window list takes, each the picture itself, and at
        // larger requests the largest of those.
        const QIcon icon = art::WindowIcon();
        QList<QSize> expected;
        for (const int size : art::IconSizes)
            if (size <= art::WindowIconLargest)
                expected.append(QSize(size, size));
        QCOMPARE(icon.availableSizes(), expected);
        QVERIFY(expected.contains(QSize(16, 16)) && expected.contains(QSize(48, 48)));
        QVERIFY(expected.contains(QSize(art::WindowIconLargest, art::WindowIconLargest)));
        for (const QSize& size : expected)
            QVERIFY(FirstDifference(icon.pixmap(size).toImage(), paint::Icon(size.width())).isEmpty());
        QCOMPARE(icon.pixmap(QSize(256, 256)).size(), QSize(art::WindowIconLargest, art::WindowIconLargest));
    }

    void iconBetweenItsSizes()
    {
        // The largest picture that fits, never a larger one; below the
        // smallest, the smallest shrunk.
        const QIcon icon = art::ApplicationIcon();
        const int smallest = *std::min_element(art::IconSizes.begin(), art::IconSizes.end());
        for (const int asked : {smallest + 1, 40, 100, 1000}) {
            int fits = smallest;
            for (const int size : art::IconSizes)
                if (size <= asked)
                    fits = std::max(fits, size);
            const QPixmap pixmap = icon.pixmap(QSize(asked, asked));
            QCOMPARE(pixmap.size(), QSize(fits, fits));
            QCOMPARE(icon.actualSize(QSize(asked, asked)), QSize(fits, fits));
            QVERIFY(FirstDifference(pixmap.toImage(), paint::Icon(fits)).isEmpty());
        }
        QCOMPARE(icon.pixmap(QSize(smallest / 2, smallest / 2)).size(), QSize(smallest / 2, smallest / 2));
    }

    void iconSizesCoverTheDesktop()
    {
        // Menus, panels and the window's own title bar ask for these; the
        // largest, 256, is what software centres show.
        for (const int size : {16, 32, 48, 256})
            QVERIFY2(std::find(art::IconSizes.begin(), art::IconSizes.end(), size) != art::IconSizes.end(),
                     qPrintable(QString::number(size)));
        QVERIFY(art::ApplicationIconImage(40).isNull());
        QVERIFY(art::BrowserCursorImage(40).isNull());
    }

    // The scalable icon, drawn by Qt's own SVG renderer at 256 pixels, is the
    // 256-pixel icon: the same shapes and colours (antialiased edges aside);
    // at 1024 the same shape.
    void scalableIconIsTheLargestDrawing()
    {
        QSvgRenderer svg(QStringLiteral(GLYPHER_SCALABLE_ICON));
        QVERIFY(svg.isValid());
        QCOMPARE(svg.viewBox(), QRect(0, 0, 256, 256));
        const QImage painted = paint::Icon(256).convertToFormat(QImage::Format_ARGB32);
        QImage drawn(256, 256, QImage::Format_ARGB32);
        drawn.fill(Qt::transparent);
        QPainter painter(&drawn);
        svg.render(&painter);
        painter.end();
        long long difference = 0;
        int farOff = 0;
        for (int y = 0; y < 256; ++y) {
            for (int x = 0; x < 256; ++x) {
                const QRgb a = painted.pixel(x, y), b = drawn.pixel(x, y);
                const int channel = std::max({std::abs(qRed(a) - qRed(b)), std::abs(qGreen(a) - qGreen(b)),
                                              std::abs(qBlue(a) - qBlue(b)), std::abs(qAlpha(a) - qAlpha(b))});
                difference += channel;
                farOff += channel > 64 ? 1 : 0;
            }
        }
        QVERIFY2(difference / (256 * 256) <= 2, qPrintable(QString::number(difference / (256 * 256))));
        QVERIFY2(farOff < 256 * 256 / 100, qPrintable(QString::number(farOff)));
        // Scaled up it is the same shape: as much of it transparent.
        QImage large(1024, 1024, QImage::Format_ARGB32);
        large.fill(Qt::transparent);
        QPainter bigPainter(&large);
        svg.render(&bigPainter);
        bigPainter.end();
        QVERIFY(std::abs(TransparentShare(large) - TransparentShare(drawn)) <= 1);
    }

    // Every built-in picture is what the painting code makes of it today.
    void loadedPicturesAreThePaintedOnes_data()
    {
        QTest::addColumn<QImage>("loaded");
        QTest::addColumn<QImage>("painted");
        for (const int size : art::IconSizes)
            QTest::addRow("icon-%d", size) << art::ApplicationIconImage(size) << paint::Icon(size);
        QTest::addRow("reuse-arrow") << art::ReuseArrowImage() << paint::ReuseArrow();
        QTest::addRow("syringe") << art::SyringeCursor().pixmap().toImage() << paint::Syringe();
        for (const int size : art::BrowserSizes)
            QTest::addRow("browser-%d", size) << art::BrowserCursorImage(size) << paint::Browser(size);
        QTest::addRow("browser-pointer") << art::BrowserCursor().pixmap().toImage() << paint::Browser(32);
        QTest::addRow("splash") << art::SplashPicture() << paint::Splash();
    }

    void loadedPicturesAreThePaintedOnes()
    {
        QFETCH(QImage, loaded);
        QFETCH(QImage, painted);
        const QString difference = FirstDifference(loaded, painted);
        QVERIFY2(difference.isEmpty(), qPrintable(difference));
    }

    void picturesLoadWithoutImagePlugins()
    {
        // Each picture is read as the PNG it is: Qt's image plugins (GIF,
        // ICO, JPEG) and their libraries stay out of the process.
        for (const int size : art::IconSizes)
            QVERIFY(!art::ApplicationIconImage(size).isNull());
        for (const int size : art::BrowserSizes)
            QVERIFY(!art::BrowserCursorImage(size).isNull());
        QVERIFY(!art::ReuseArrowImage().isNull());
        QVERIFY(!art::SplashPicture().isNull());
        QVERIFY(!art::ApplicationIcon().pixmap(QSize(48, 48)).isNull());
        QVERIFY(!art::SyringeCursor().pixmap().isNull());
        QVERIFY(!art::BrowserCursor().pixmap().isNull());
        QFile maps(QStringLiteral("/proc/self/maps"));
        QVERIFY(maps.open(QIODevice::ReadOnly));
        const QByteArray mapped = maps.readAll();
        QVERIFY2(!mapped.contains("/imageformats/"), mapped.constData());
    }

    void reuseArrowPointsUp()
    {
        const QImage arrow = art::ReuseArrowImage().convertToFormat(QImage::Format_ARGB32);
        QCOMPARE(arrow.size(), QSize(32, 32));
        QVERIFY2(ColourCount(arrow) <= 16, qPrintable(QString::number(ColourCount(arrow))));
        QCOMPARE(qAlpha(arrow.pixel(0, 0)), 0);
        QCOMPARE(qAlpha(arrow.pixel(31, 31)), 0);
        QCOMPARE(qAlpha(arrow.pixel(0, 31)), 0);
        // The head, the widest row, is above the shaft.
        int widestRow = -1;
        int widest = 0;
        int bottomWidth = 0;
        for (int y = 0; y < 32; ++y) {
            int width = 0;
            for (int x = 0; x < 32; ++x)
                width += Opaque(arrow, x, y) ? 1 : 0;
            if (width > widest) {
                widest = width;
                widestRow = y;
            }
            if (width > 0)
                bottomWidth = width;
        }
        QVERIFY(widestRow >= 0 && widestRow < 16);
        QVERIFY(bottomWidth > 0 && bottomWidth * 2 <= widest);
    }

    void syringePointer() { CheckPointer(art::SyringeCursor(), 32, 16, 50); }

    void browserPointer() { CheckPointer(art::BrowserCursor(), 32, 0, 30); }

    void browserImages_data()
    {
        QTest::addColumn<int>("size");
        for (const int size : art::BrowserSizes)
            QTest::addRow("%d", size) << size;
    }

    void browserImages()
    {
        QFETCH(int, size);
        const QImage image = art::BrowserCursorImage(size).convertToFormat(QImage::Format_ARGB32);
        QCOMPARE(image.size(), QSize(size, size));
        QCOMPARE(qAlpha(image.pixel(size - 1, 0)), 0);
        QCOMPARE(qAlpha(image.pixel(0, size - 1)), 0);
        QVERIFY(Opaque(image, size * 5 / 8, size * 5 / 8)); // the globe
        QVERIFY(TransparentShare(image) >= 25);
    }

    void splashShowsTheName()
    {
        QVERIFY2(QFontInfo(QFont(QStringLiteral("DejaVu Sans"))).family() == QStringLiteral("DejaVu Sans"),
                 "the splash needs DejaVu Sans (fonts-dejavu-core)");
        const QImage splash = art::SplashPicture().convertToFormat(QImage::Format_RGB32);
        QCOMPARE(splash.size(), QSize(307, 134));
        // The name: bright letters on the dark background, across most of the middle band.
        int bright = 0;
        int left = splash.width();
        int right = -1;
        for (int y = 36; y < 92; ++y)
            for (int x = 0; x < 306; ++x)
                if (Luminance(splash.pixel(x, y)) > 200) {
                    ++bright;
                    left = std::min(left, x);
                    right = std::max(right, x);
                }
        QVERIFY2(bright > 2000, qPrintable(QString::number(bright)));
        QVERIFY(left < 70 && right > 236);
        QVERIFY(ColourCount(splash) > 500);
    }

    void splashKeepsTheHiddenEdgesPlain()
    {
        // The window shows 306 x 132 of it: near the right and bottom edges
        // there may be background only, a smooth gradient without any drawing.
        const QImage splash = art::SplashPicture().convertToFormat(QImage::Format_RGB32);
        const auto step = [](QRgb a, QRgb b) {
            return std::max({std::abs(qRed(a) - qRed(b)), std::abs(qGreen(a) - qGreen(b)),
                             std::abs(qBlue(a) - qBlue(b))});
        };
        for (int y = 0; y < splash.height(); ++y)
            for (int x = 0; x < splash.width(); ++x) {
                if (x < 303 && y < 129)
                    continue;
                if (x + 1 < splash.width())
                    QVERIFY2(step(splash.pixel(x, y), splash.pixel(x + 1, y)) <= 6, qPrintable(QString("%1,%2").arg(x).arg(y)));
                if (y + 1 < splash.height())
                    QVERIFY2(step(splash.pixel(x, y), splash.pixel(x, y + 1)) <= 6, qPrintable(QString("%1,%2").arg(x).arg(y)));
            }
    }
};

QTEST_MAIN(ArtworkTest)
#include "ArtworkTest.moc"
