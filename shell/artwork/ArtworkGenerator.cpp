// glypher-artwork OUTDIR: paints the tool's pictures and writes them as PNG
// files into OUTDIR (created if missing), and the icon as SVG too, for
// desktops that scale it (hicolor/scalable). The build runs it to make the
// program's resources and the desktop icons. Needs no display: the build
// runs it on the offscreen platform.
#include <QDir>
#include <QGuiApplication>
#include <QImage>
#include <QPainter>
#include <QSvgGenerator>
#include <cstdio>

#include "artwork/Painting.hpp"
#include "artwork/PictureSizes.hpp"

namespace {

bool Write(const QDir& dir, const QString& name, const QImage& image)
{
    const QString path = dir.filePath(name);
    if (image.isNull() || !image.save(path, "PNG")) {
        std::fprintf(stderr, "glypher-artwork: cannot write %s\n", qPrintable(path));
        return false;
    }
    return true;
}

// The scalable icon: the drawing of the largest one, as paths (the letters
// too), so that it needs no font where it is shown.
bool WriteScalableIcon(const QDir& dir, const QString& name)
{
    constexpr int Size = 256;
    const QString path = dir.filePath(name);
    QSvgGenerator svg;
    svg.setFileName(path);
    svg.setSize(QSize(Size, Size));
    svg.setViewBox(QRect(0, 0, Size, Size));
    svg.setTitle(QStringLiteral("Gl¥Ph€R"));
    svg.setDescription(QStringLiteral("The icon of Gl¥Ph€R: a chat bubble with ¥€ and a wave"));
    QPainter painter;
    if (!painter.begin(&svg)) {
        std::fprintf(stderr, "glypher-artwork: cannot write %s\n", qPrintable(path));
        return false;
    }
    glypher::shell::artwork::painting::PaintIcon(painter, Size);
    return painter.end();
}

} // namespace

int main(int argc, char** argv)
{
    if (argc != 2) {
        std::fprintf(stderr, "usage: glypher-artwork OUTDIR\n");
        return 2;
    }
    QGuiApplication app(argc, argv);

    const QDir dir(QString::fromLocal8Bit(argv[1]));
    if (!QDir().mkpath(dir.path())) {
        std::fprintf(stderr, "glypher-artwork: cannot create %s\n", argv[1]);
        return 1;
    }
    namespace art = glypher::shell::artwork;
    namespace paint = art::painting;
    bool written = true;
    for (const int size : art::IconSizes)
        written &= Write(dir, QStringLiteral("hicolor-%1.png").arg(size), paint::Icon(size));
    written &= Write(dir, QStringLiteral("reuse-arrow.png"), paint::ReuseArrow());
    written &= Write(dir, QStringLiteral("syringe.png"), paint::Syringe());
    for (const int size : art::BrowserSizes)
        written &= Write(dir, QStringLiteral("browser-%1.png").arg(size), paint::Browser(size));
    written &= Write(dir, QStringLiteral("splash.png"), paint::Splash());
    written &= WriteScalableIcon(dir, QStringLiteral("hicolor-scalable.svg"));
    return written ? 0 : 1;
}
