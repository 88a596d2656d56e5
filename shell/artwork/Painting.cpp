// The tool's pictures, each painted with QPainter at the size it is shown.
// The small ones are drawn freely and then snapped onto a fixed palette, so
// that the 16-colour pictures really hold 16 colours and a crisp 1-bit mask.
#include "artwork/Painting.hpp"

#include <QFont>
#include <QLinearGradient>
#include <QPainter>
#include <QPainterPath>
#include <QPixmap>
#include <QPolygonF>
#include <QRadialGradient>
#include <QTransform>
#include <algorithm>
#include <cmath>
#include <limits>
#include <tuple>
#include <vector>

namespace glypher::shell::artwork::painting {

namespace {

constexpr double Pi = 3.14159265358979323846;

QImage TransparentCanvas(int width, int height)
{
    QImage image(width, height, QImage::Format_ARGB32_Premultiplied);
    image.fill(Qt::transparent);
    return image;
}

// Maps every pixel onto the nearest of `palette` (opaque colours); pixels less
// than half covered become the one transparent entry, index 0. The result is an
// indexed image with at most palette.size() + 1 colours.
QImage SnapToPalette(const QImage& drawn, const std::vector<QRgb>& palette)
{
    const QImage source = drawn.convertToFormat(QImage::Format_ARGB32);
    QImage snapped(source.size(), QImage::Format_Indexed8);
    QList<QRgb> table;
    table.append(qRgba(0, 0, 0, 0));
    for (const QRgb colour : palette)
        table.append(colour);
    snapped.setColorTable(table);
    for (int y = 0; y < source.height(); ++y) {
        const auto* line = reinterpret_cast<const QRgb*>(source.constScanLine(y));
        uchar* out = snapped.scanLine(y);
        for (int x = 0; x < source.width(); ++x) {
            const QRgb pixel = line[x];
            if (qAlpha(pixel) < 128) {
                out[x] = 0;
                continue;
            }
            int best = 0;
            int bestDistance = std::numeric_limits<int>::max();
            for (int i = 0; i < static_cast<int>(palette.size()); ++i) {
                const QRgb candidate = palette[static_cast<std::size_t>(i)];
                const int dr = qRed(pixel) - qRed(candidate);
                const int dg = qGreen(pixel) - qGreen(candidate);
                const int db = qBlue(pixel) - qBlue(candidate);
                // Weighted like the eye: green differences show most.
                const int distance = 3 * dr * dr + 4 * dg * dg + 2 * db * db;
                if (distance < bestDistance) {
                    bestDistance = distance;
                    best = i;
                }
            }
            out[x] = static_cast<uchar>(best + 1);
        }
    }
    return snapped;
}

// Reduces an antialiased picture to at most `limit` colours (alpha included)
// by merging, again and again, the two closest colours, weighted by how many
// pixels use them. Quadratic in the colours, meant for small pictures.
QImage LimitColours(const QImage& drawn, int limit)
{
    QImage image = drawn.convertToFormat(QImage::Format_ARGB32_Premultiplied);
    struct Cluster {
        double channel[4];
        double pixels;
        int mergedInto;
    };
    std::vector<Cluster> clusters;
    std::vector<QRgb> colours;
    for (int y = 0; y < image.height(); ++y) {
        const auto* line = reinterpret_cast<const QRgb*>(image.constScanLine(y));
        for (int x = 0; x < image.width(); ++x) {
            const auto found = std::find(colours.begin(), colours.end(), line[x]);
            if (found != colours.end()) {
                clusters[static_cast<std::size_t>(found - colours.begin())].pixels += 1.0;
                continue;
            }
            const QRgb c = line[x];
            colours.push_back(c);
            clusters.push_back({{double(qAlpha(c)), double(qRed(c)), double(qGreen(c)), double(qBlue(c))}, 1.0, -1});
        }
    }
    const auto live = [&clusters] {
        return std::count_if(clusters.begin(), clusters.end(), [](const Cluster& c) { return c.mergedInto < 0; });
    };
    for (auto alive = live(); alive > limit; --alive) {
        double bestCost = std::numeric_limits<double>::max();
        std::size_t keep = 0;
        std::size_t drop = 0;
        for (std::size_t i = 0; i < clusters.size(); ++i) {
            if (clusters[i].mergedInto >= 0)
                continue;
            for (std::size_t j = i + 1; j < clusters.size(); ++j) {
                if (clusters[j].mergedInto >= 0)
                    continue;
                double distance = 0.0;
                for (int k = 0; k < 4; ++k) {
                    const double d = clusters[i].channel[k] - clusters[j].channel[k];
                    distance += d * d;
                }
                const double cost = distance * clusters[i].pixels * clusters[j].pixels
                    / (clusters[i].pixels + clusters[j].pixels);
                if (cost < bestCost) {
                    bestCost = cost;
                    keep = i;
                    drop = j;
                }
            }
        }
        Cluster& a = clusters[keep];
        Cluster& b = clusters[drop];
        const double total = a.pixels + b.pixels;
        for (int k = 0; k < 4; ++k)
            a.channel[k] = (a.channel[k] * a.pixels + b.channel[k] * b.pixels) / total;
        a.pixels = total;
        b.mergedInto = static_cast<int>(keep);
    }
    const auto finalColour = [&clusters](std::size_t i) {
        while (clusters[i].mergedInto >= 0)
            i = static_cast<std::size_t>(clusters[i].mergedInto);
        const auto channel = [&](int k) { return static_cast<int>(std::lround(clusters[i].channel[k])); };
        const int alpha = channel(0);
        // Premultiplied: no colour channel may exceed the alpha.
        return qRgba(std::min(channel(1), alpha), std::min(channel(2), alpha), std::min(channel(3), alpha), alpha);
    };
    for (int y = 0; y < image.height(); ++y) {
        auto* line = reinterpret_cast<QRgb*>(image.scanLine(y));
        for (int x = 0; x < image.width(); ++x) {
            const auto found = std::find(colours.begin(), colours.end(), line[x]);
            line[x] = finalColour(static_cast<std::size_t>(found - colours.begin()));
        }
    }
    return image;
}

// ---------------------------------------------------------------- the icon

// A speech bubble with a tail at the lower left, in device pixels. Its
// straight edges lie on pixel centres for an outline `outline` pixels wide,
// so that the small sizes stay sharp.
QPainterPath BubblePath(int size, int outline)
{
    const double scale = size / 32.0;
    const double half = outline / 2.0;
    const double top = std::round(2.0 * scale) + half;
    const double bottom = std::round(23.0 * scale) + half;
    QPainterPath bubble;
    bubble.addRoundedRect(QRectF(QPointF(half, top), QPointF(size - half, bottom)), 7.0 * scale, 7.0 * scale);
    QPainterPath tail;
    tail.moveTo(7.0 * scale, bottom - 2.0 * scale);
    tail.lineTo(4.5 * scale, size - 2.5 * scale);
    tail.lineTo(15.0 * scale, bottom - 2.0 * scale);
    tail.closeSubpath();
    return bubble.united(tail).simplified();
}

// A little chat wave, the "~" ornament, across the bubble.
QPainterPath WavePath(double left, double right, double middle, double amplitude, int humps)
{
    QPainterPath wave;
    const int steps = 48;
    for (int i = 0; i <= steps; ++i) {
        const double t = static_cast<double>(i) / steps;
        const double x = left + (right - left) * t;
        const double y = middle - amplitude * std::sin(t * humps * Pi);
        if (i == 0)
            wave.moveTo(x, y);
        else
            wave.lineTo(x, y);
    }
    return wave;
}

QImage DrawIcon(int size)
{
    QImage image = TransparentCanvas(size, size);
    QPainter painter(&image);
    PaintIcon(painter, size);
    painter.end();
    return image;
}

} // namespace

void PaintIcon(QPainter& painter, int size)
{
    painter.save();
    painter.setRenderHint(QPainter::Antialiasing);
    painter.setRenderHint(QPainter::TextAntialiasing);
    const double scale = size / 32.0;
    // Whole pixels, at least one, so the shape holds at 16 px.
    const int outlinePixels = std::max(1, static_cast<int>(std::lround(1.4 * scale)));
    QLinearGradient fill(0, 2.0 * scale, 0, size - 2.5 * scale);
    fill.setColorAt(0.0, QColor(0xff, 0x8a, 0x3d));
    fill.setColorAt(0.55, QColor(0xf5, 0x3b, 0x8c));
    fill.setColorAt(1.0, QColor(0xb0, 0x2a, 0xd6));
    painter.setPen(QPen(QColor(0x4a, 0x10, 0x5e), outlinePixels, Qt::SolidLine, Qt::RoundCap, Qt::RoundJoin));
    painter.setBrush(fill);
    painter.drawPath(BubblePath(size, outlinePixels));

    // The rest is laid out on a 32-unit square.
    painter.scale(scale, scale);
    const double outline = outlinePixels / scale;

    // A soft gloss on the upper half, only where it can be seen.
    if (size >= 32) {
        QLinearGradient gloss(0, 3, 0, 13);
        gloss.setColorAt(0.0, QColor(255, 255, 255, 150));
        gloss.setColorAt(1.0, QColor(255, 255, 255, 0));
        painter.setPen(Qt::NoPen);
        painter.setBrush(gloss);
        painter.drawRoundedRect(QRectF(4.0, 4.0, 24.0, 9.0), 4.5, 4.5);
    }

    const QColor ink(0xff, 0xf1, 0x4a);
    const QColor inkEdge(0x4a, 0x10, 0x5e);
    if (size < 32) {
        // Too small for letters: a bold wave says "ornament" instead.
        const double stroke = std::max(1.6, 2.2 * scale) / scale;
        const QPainterPath wave = WavePath(6.0, 26.0, 12.75, 3.4, 2);
        painter.setBrush(Qt::NoBrush);
        painter.setPen(QPen(ink, stroke, Qt::SolidLine, Qt::RoundCap, Qt::RoundJoin));
        painter.drawPath(wave);
    } else {
        QFont font(QStringLiteral("DejaVu Sans"));
        font.setBold(true);
        font.setPixelSize(size >= 48 ? 13 : 14);
        font.setHintingPreference(QFont::PreferNoHinting);
        QPainterPath glyphs;
        glyphs.addText(0, 0, font, QStringLiteral("¥€"));
        const QRectF bounds = glyphs.boundingRect();
        const double textMiddle = size >= 48 ? 11.0 : 12.75;
        glyphs.translate(16.0 - bounds.center().x(), textMiddle - bounds.center().y());
        painter.setPen(QPen(inkEdge, outline * (size > 32 ? 1.6 : 1.2), Qt::SolidLine, Qt::RoundCap, Qt::RoundJoin));
        painter.setBrush(ink);
        painter.drawPath(glyphs);
        painter.setPen(Qt::NoPen);
        painter.drawPath(glyphs);
        if (size >= 48) {
            const QPainterPath wave = WavePath(7.0, 25.0, 18.6, 1.2, 4);
            painter.setBrush(Qt::NoBrush);
            painter.setPen(QPen(QColor(255, 255, 255, 235), 1.3, Qt::SolidLine, Qt::RoundCap));
            painter.drawPath(wave);
        }
    }
    painter.restore();
}

namespace {

// ------------------------------------------------------- the reuse arrow

const std::vector<QRgb>& ArrowPalette()
{
    static const std::vector<QRgb> palette = {
        qRgb(0x0b, 0x2e, 0x5e), // outline
        qRgb(0x14, 0x4f, 0x9c), qRgb(0x1e, 0x6f, 0xd0), qRgb(0x2f, 0x8a, 0xea),
        qRgb(0x5a, 0xa6, 0xf2), qRgb(0x8f, 0xc4, 0xf7), qRgb(0xc8, 0xe2, 0xfb),
        qRgb(0xff, 0xff, 0xff), qRgb(0x40, 0x60, 0x80), qRgb(0x2a, 0x44, 0x66),
    };
    return palette;
}

QImage DrawArrow()
{
    QImage image = TransparentCanvas(32, 32);
    QPainter painter(&image);
    painter.setRenderHint(QPainter::Antialiasing);
    const QPolygonF arrow({{16.0, 1.5}, {29.5, 15.5}, {21.5, 15.5}, {21.5, 30.5},
                           {10.5, 30.5}, {10.5, 15.5}, {2.5, 15.5}});
    QLinearGradient fill(6, 0, 26, 0);
    fill.setColorAt(0.0, QColor(0x8f, 0xc4, 0xf7));
    fill.setColorAt(0.45, QColor(0x2f, 0x8a, 0xea));
    fill.setColorAt(1.0, QColor(0x14, 0x4f, 0x9c));
    painter.setPen(QPen(QColor(0x0b, 0x2e, 0x5e), 1.0, Qt::SolidLine, Qt::SquareCap, Qt::MiterJoin));
    painter.setBrush(fill);
    painter.drawPolygon(arrow);
    // A highlight along the left slope gives the flat button face some depth.
    painter.setPen(QPen(QColor(0xc8, 0xe2, 0xfb), 1.0));
    painter.drawLine(QPointF(15.5, 3.5), QPointF(5.5, 14.0));
    painter.drawLine(QPointF(12.0, 16.5), QPointF(12.0, 29.0));
    painter.end();
    return SnapToPalette(image, ArrowPalette());
}

// ------------------------------------------------------------ the syringe

const std::vector<QRgb>& SyringePalette()
{
    static const std::vector<QRgb> palette = {
        qRgb(0x10, 0x14, 0x1c), // outline
        qRgb(0x5f, 0x68, 0x74), qRgb(0x9a, 0xa3, 0xad), qRgb(0xd4, 0xda, 0xe0), // steel
        qRgb(0xff, 0xff, 0xff), qRgb(0xe6, 0xf3, 0xfb), qRgb(0xb8, 0xdb, 0xef), // barrel
        qRgb(0x2e, 0xb8, 0x4b), qRgb(0x7d, 0xe0, 0x8a), qRgb(0x17, 0x7a, 0x2e), // dose
        qRgb(0xd3, 0x2f, 0x2f), qRgb(0x8e, 0x1b, 0x1b),                         // plunger
        qRgb(0x39, 0x41, 0x4b), qRgb(0x7b, 0x86, 0x92),
    };
    return palette;
}

// Rims every shape of a snapped picture with one pixel of `index`, outside it:
// a clean cursor-style outline that antialiased strokes cannot give in 16 colours.
void AddOutline(QImage& indexed, uchar index)
{
    const QImage shapes = indexed.copy();
    const auto opaque = [&shapes](int x, int y) {
        return x >= 0 && y >= 0 && x < shapes.width() && y < shapes.height() && shapes.pixelIndex(x, y) != 0;
    };
    for (int y = 0; y < shapes.height(); ++y)
        for (int x = 0; x < shapes.width(); ++x)
            if (!opaque(x, y) && (opaque(x - 1, y) || opaque(x + 1, y) || opaque(x, y - 1) || opaque(x, y + 1)))
                indexed.setPixel(x, y, index);
}

QImage DrawSyringe()
{
    QImage image = TransparentCanvas(32, 32);
    QPainter painter(&image);
    painter.setRenderHint(QPainter::Antialiasing);
    // Drawn lying along the x axis, tip at the origin, then turned onto the
    // diagonal so that the needle points at the top-left corner. Fills only:
    // the outline is added after snapping.
    painter.translate(SyringeHotSpot.x() + 0.5, SyringeHotSpot.y() + 0.5);
    painter.rotate(45.0);
    painter.setPen(Qt::NoPen);
    const auto part = [&painter](const QRectF& rect, const QBrush& brush) {
        painter.setBrush(brush);
        painter.drawRect(rect);
    };
    const QColor steelDark(0x5f, 0x68, 0x74);
    const QColor steel(0x9a, 0xa3, 0xad);
    const QColor steelLight(0xd4, 0xda, 0xe0);
    const QColor rubber(0xd3, 0x2f, 0x2f);

    part(QRectF(0.0, -0.7, 9.5, 1.4), steelLight);   // needle
    part(QRectF(9.0, -1.8, 2.5, 3.6), steel);        // hub

    QLinearGradient glass(0, -3.6, 0, 3.6);
    glass.setColorAt(0.0, QColor(0xff, 0xff, 0xff));
    glass.setColorAt(1.0, QColor(0xb8, 0xdb, 0xef));
    part(QRectF(11.5, -3.6, 12.5, 7.2), glass);      // barrel
    QLinearGradient dose(0, -3.6, 0, 3.6);
    dose.setColorAt(0.0, QColor(0x7d, 0xe0, 0x8a));
    dose.setColorAt(0.5, QColor(0x2e, 0xb8, 0x4b));
    dose.setColorAt(1.0, QColor(0x17, 0x7a, 0x2e));
    part(QRectF(11.5, -3.6, 7.0, 7.2), dose);        // the green dose
    part(QRectF(18.5, -3.6, 2.0, 7.2), rubber);      // stopper
    part(QRectF(24.0, -5.8, 1.6, 11.6), steelDark);  // finger flange
    part(QRectF(25.6, -1.0, 4.6, 2.0), steelLight);  // rod
    part(QRectF(30.2, -3.8, 1.8, 7.6), rubber);      // thumb rest
    painter.end();

    QImage snapped = SnapToPalette(image, SyringePalette());
    AddOutline(snapped, 1);
    return snapped;
}

// ------------------------------------------------------ the browser globe

// The pointer's arrow tip, on the centre of its hot-spot pixel of the 32-pixel
// image so that its straight rim stays sharp and leaves column and row 0 clear.
constexpr double BrowserTip = BrowserHotSpot.x() + 0.5;

QImage DrawBrowser(int size)
{
    QImage image = TransparentCanvas(size, size);
    QPainter painter(&image);
    painter.setRenderHint(QPainter::Antialiasing);
    const double scale = size / 32.0;
    painter.scale(scale, scale);
    const double hairline = std::max(1.0, 1.1 * scale) / scale;

    // The globe fills the lower right; the arrow in the upper left says where it clicks.
    const QPointF centre(19.0, 19.0);
    const double radius = 12.0;
    QRadialGradient sea(centre - QPointF(4.0, 4.0), radius * 1.5);
    sea.setColorAt(0.0, QColor(0x8e, 0xd8, 0xff));
    sea.setColorAt(0.6, QColor(0x1e, 0x88, 0xe5));
    sea.setColorAt(1.0, QColor(0x0d, 0x3c, 0x8a));
    painter.setPen(QPen(QColor(0x06, 0x22, 0x55), hairline));
    painter.setBrush(sea);
    painter.drawEllipse(centre, radius, radius);

    // Meridians and parallels, clipped to the sphere.
    QPainterPath sphere;
    sphere.addEllipse(centre, radius - hairline / 2, radius - hairline / 2);
    painter.save();
    painter.setClipPath(sphere);
    painter.setBrush(Qt::NoBrush);
    painter.setPen(QPen(QColor(0xe8, 0xf6, 0xff, 230), hairline));
    painter.drawLine(QPointF(centre.x(), centre.y() - radius), QPointF(centre.x(), centre.y() + radius));
    painter.drawEllipse(centre, radius * 0.5, radius);
    if (size >= 32)
        painter.drawEllipse(centre, radius * 0.85, radius);
    painter.drawLine(QPointF(centre.x() - radius, centre.y()), QPointF(centre.x() + radius, centre.y()));
    for (const double latitude : {-0.55, 0.55}) {
        const double y = centre.y() + radius * latitude;
        const double halfWidth = radius * std::sqrt(1.0 - latitude * latitude);
        QPainterPath parallel;
        parallel.moveTo(centre.x() - halfWidth, y);
        parallel.quadTo(centre.x(), y + (latitude < 0 ? 1.6 : -1.6), centre.x() + halfWidth, y);
        painter.drawPath(parallel);
    }
    painter.restore();

    // The classic arrow, white with a dark rim, tip at the hot spot.
    const double t = BrowserTip;
    QPolygonF arrow({{t, t}, {t, t + 15.0}, {t + 3.6, t + 11.6}, {t + 6.2, t + 17.2}, {t + 8.6, t + 16.1},
                     {t + 6.0, t + 10.6}, {t + 10.8, t + 10.6}});
    const double rim = std::max(1.0, std::round(scale)) / scale;
    painter.setPen(QPen(Qt::black, rim, Qt::SolidLine, Qt::SquareCap, Qt::BevelJoin));
    painter.setBrush(Qt::white);
    painter.drawPolygon(arrow);
    painter.end();
    return image;
}

// ------------------------------------------------------------- the splash

constexpr int SplashWidth = 307;
constexpr int SplashHeight = 134;
// What the window shows of the picture: its last column and two rows fall outside.
constexpr int SplashVisibleWidth = 306;
constexpr int SplashVisibleHeight = 132;

QFont SplashFont(int pixelSize, bool bold)
{
    QFont font(QStringLiteral("DejaVu Sans"));
    font.setPixelSize(pixelSize);
    font.setBold(bold);
    font.setStyleStrategy(QFont::PreferAntialias);
    return font;
}

// A text path centred on `centre`.
QPainterPath CentredText(const QString& text, const QFont& font, QPointF centre)
{
    QPainterPath path;
    path.addText(0, 0, font, text);
    const QRectF bounds = path.boundingRect();
    path.translate(centre - bounds.center());
    return path;
}

void DrawSparkle(QPainter& painter, QPointF at, double arm, const QColor& colour)
{
    QPainterPath star;
    star.moveTo(at.x(), at.y() - arm);
    star.quadTo(at, QPointF(at.x() + arm, at.y()));
    star.quadTo(at, QPointF(at.x(), at.y() + arm));
    star.quadTo(at, QPointF(at.x() - arm, at.y()));
    star.quadTo(at, QPointF(at.x(), at.y() - arm));
    painter.setPen(Qt::NoPen);
    painter.setBrush(colour);
    painter.drawPath(star);
}

QImage DrawSplash()
{
    QImage image(SplashWidth, SplashHeight, QImage::Format_RGB32);
    QPainter painter(&image);
    painter.setRenderHint(QPainter::Antialiasing);
    painter.setRenderHint(QPainter::TextAntialiasing);

    // Night-club background: indigo to magenta, with a glow behind the name.
    QLinearGradient night(0, 0, SplashWidth, SplashHeight);
    night.setColorAt(0.0, QColor(0x1b, 0x0c, 0x45));
    night.setColorAt(0.55, QColor(0x52, 0x17, 0x8a));
    night.setColorAt(1.0, QColor(0xb0, 0x1a, 0x6e));
    painter.fillRect(image.rect(), night);
    const QRectF visible(0, 0, SplashVisibleWidth, SplashVisibleHeight);
    const QPointF middle = visible.center();
    QRadialGradient glow(middle, 150.0);
    glow.setColorAt(0.0, QColor(255, 120, 220, 110));
    glow.setColorAt(1.0, QColor(255, 120, 220, 0));
    painter.fillRect(image.rect(), glow);

    // A thin frame, well inside what the window shows.
    painter.setBrush(Qt::NoBrush);
    painter.setPen(QPen(QColor(255, 214, 240, 150), 1.0));
    painter.drawRoundedRect(visible.adjusted(4.5, 4.5, -4.5, -4.5), 8.0, 8.0);

    // The chat-room wave along the top.
    const QPainterPath wave =
        CentredText(QStringLiteral("(¯`·.¸¸.·´¯`·.¸¸.·´¯)"), SplashFont(16, true), {middle.x(), 22.0});
    painter.setPen(Qt::NoPen);
    painter.setBrush(QColor(0x12, 0x02, 0x24, 120));
    painter.drawPath(wave.translated(1.0, 1.0));
    painter.setBrush(QColor(0xff, 0xc8, 0xec));
    painter.drawPath(wave);

    // The name: gold, with a dark rim and a drop shadow.
    const QPainterPath name = CentredText(QStringLiteral("Gl¥Ph€R"), SplashFont(50, true), {middle.x(), 63.0});
    painter.setBrush(QColor(0x12, 0x02, 0x24, 150));
    painter.drawPath(name.translated(2.5, 3.0));
    QLinearGradient gold(0, name.boundingRect().top(), 0, name.boundingRect().bottom());
    gold.setColorAt(0.0, QColor(0xff, 0xfb, 0xd0));
    gold.setColorAt(0.45, QColor(0xff, 0xd8, 0x3a));
    gold.setColorAt(1.0, QColor(0xff, 0x8f, 0x00));
    painter.setPen(QPen(QColor(0x3a, 0x07, 0x4a), 3.0, Qt::SolidLine, Qt::RoundCap, Qt::RoundJoin));
    painter.drawPath(name);
    painter.setPen(Qt::NoPen);
    painter.setBrush(gold);
    painter.drawPath(name);

    for (const auto& [x, y, arm] : {std::tuple{28.0, 44.0, 5.0}, {279.0, 82.0, 5.5}, {266.0, 38.0, 3.0},
                                    {40.0, 88.0, 3.0}})
        DrawSparkle(painter, {x, y}, arm, QColor(255, 255, 255, 220));

    // Fish swimming either side of what the tool does.
    const double bottomLine = 108.0;
    const QFont small = SplashFont(12, true);
    painter.setBrush(QColor(0x9c, 0xf6, 0xff));
    painter.drawPath(CentredText(QStringLiteral("><((((°>"), small, {46.0, bottomLine}));
    painter.drawPath(CentredText(QStringLiteral("<°))))><"), small, {visible.width() - 46.0, bottomLine}));
    painter.setBrush(QColor(0xff, 0xff, 0xff, 235));
    painter.drawPath(CentredText(QStringLiteral("smileys · vagues · dessins"), SplashFont(11, false),
                                 {middle.x(), bottomLine}));
    painter.end();
    return image;
}

} // namespace

QImage Icon(int size)
{
    const int clamped = std::clamp(size, 16, 256);
    // The window's icon, 32 px, and the smaller ones keep to 256 colours.
    constexpr int IconColourLimit = 256;
    return clamped <= 32 ? LimitColours(DrawIcon(clamped), IconColourLimit) : DrawIcon(clamped);
}

QImage ReuseArrow()
{
    return DrawArrow();
}

QImage Syringe()
{
    return DrawSyringe();
}

QImage Browser(int size)
{
    return DrawBrowser(std::clamp(size, 16, 48));
}

QImage Splash()
{
    return DrawSplash();
}

} // namespace glypher::shell::artwork::painting
