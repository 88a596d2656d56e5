// glypher-artwork OUTDIR: writes the tool's pictures as PNG files into OUTDIR
// (created if missing), for packaging. Needs no display: it paints offscreen.
#include <QCursor>
#include <QDir>
#include <QGuiApplication>
#include <QImage>
#include <QPixmap>
#include <cstdio>

#include "artwork/Artwork.hpp"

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
    // Build machines have no display: the build runs it on the offscreen platform.
    QGuiApplication app(argc, argv);

    const QDir dir(QString::fromLocal8Bit(argv[1]));
    if (!QDir().mkpath(dir.path())) {
        std::fprintf(stderr, "glypher-artwork: cannot create %s\n", argv[1]);
        return 1;
    }
    namespace art = glypher::shell::artwork;
    bool written = true;
    for (const int size : {16, 22, 24, 32, 48, 64, 128, 256})
        written &= Write(dir, QStringLiteral("hicolor-%1.png").arg(size), art::ApplicationIconImage(size));
    written &= Write(dir, QStringLiteral("reuse-arrow.png"), art::ReuseArrowImage());
    written &= Write(dir, QStringLiteral("syringe.png"), art::SyringeCursor().pixmap().toImage());
    for (const int size : {48, 32, 16})
        written &= Write(dir, QStringLiteral("browser-%1.png").arg(size), art::BrowserCursorImage(size));
    written &= Write(dir, QStringLiteral("splash.png"), art::SplashPicture());
    return written ? 0 : 1;
}
