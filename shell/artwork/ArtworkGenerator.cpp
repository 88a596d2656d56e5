// glypher-artwork OUTDIR: paints the tool's pictures and writes them as PNG
// files into OUTDIR (created if missing), the icon as SVG too, for desktops
// that scale it (hicolor/scalable), and as a Windows icon file. The build runs it to make the
// program's resources and the desktop icons. Needs no display: the build
// runs it on the offscreen platform.
#include <QBuffer>
#include <QDir>
#include <QFile>
#include <QGuiApplication>
#include <QImage>
#include <QPainter>
#include <QSvgGenerator>
#include <QtEndian>
#include <cstdio>
#include <vector>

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

template <class T> void Append(QByteArray& bytes, T value)
{
    const T little = qToLittleEndian(value);
    bytes.append(reinterpret_cast<const char*>(&little), sizeof little);
}

// A Windows icon file holding the icon at every size up to 256 pixels, each
// image as PNG (which Windows reads since Vista).
bool WriteWindowsIcon(const QDir& dir, const QString& name)
{
    std::vector<std::pair<int, QByteArray>> images;
    for (const int size : glypher::shell::artwork::IconSizes) {
        if (size > 256)
            continue;
        QByteArray png;
        QBuffer buffer(&png);
        buffer.open(QIODevice::WriteOnly);
        if (!glypher::shell::artwork::painting::Icon(size).save(&buffer, "PNG"))
            return false;
        images.emplace_back(size, png);
    }
    QByteArray file;
    Append<quint16>(file, 0); // reserved
    Append<quint16>(file, 1); // an icon
    Append<quint16>(file, static_cast<quint16>(images.size()));
    auto offset = static_cast<quint32>(6 + 16 * images.size());
    for (const auto& [size, png] : images) {
        const auto side = static_cast<char>(size == 256 ? 0 : size); // 0 stands for 256
        file.append(side).append(side).append('\0').append('\0'); // no palette, reserved
        Append<quint16>(file, 1); // colour planes
        Append<quint16>(file, 32); // bits per pixel
        Append<quint32>(file, static_cast<quint32>(png.size()));
        Append<quint32>(file, offset);
        offset += static_cast<quint32>(png.size());
    }
    for (const auto& image : images)
        file.append(image.second);
    QFile out(dir.filePath(name));
    if (!out.open(QIODevice::WriteOnly) || out.write(file) != file.size()) {
        std::fprintf(stderr, "glypher-artwork: cannot write %s\n", qPrintable(out.fileName()));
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
    written &= WriteWindowsIcon(dir, QStringLiteral("glypher.ico"));
    return written ? 0 : 1;
}
