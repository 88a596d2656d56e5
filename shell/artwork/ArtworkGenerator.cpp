// glypher-artwork OUTDIR: paints the tool's pictures and writes them as PNG
// files into OUTDIR (created if missing). The build runs it to make the
// program's resources and the desktop icons. Needs no display: the build
// runs it on the offscreen platform.
#include <QDir>
#include <QGuiApplication>
#include <QImage>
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
    return written ? 0 : 1;
}
