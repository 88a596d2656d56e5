#include "platform/qt/QtWindowSystem.hpp"

#include <QGuiApplication>
#include <QScreen>

#include "platform/qt/QtWindowOuterSize.hpp"

namespace glypher::shell {

void QtWindowSystem::CentreOnScreen(QWidget& window)
{
    if (const QScreen* screen = QGuiApplication::primaryScreen())
        window.move(screen->availableGeometry().center() - window.rect().center());
}

void QtWindowSystem::Minimise(QWidget& window)
{
    // Cleared first: a window already marked minimised whose request the
    // window manager dropped would otherwise ignore a second one.
    window.setWindowState(window.windowState() & ~Qt::WindowMinimized);
    window.showMinimized();
}

std::unique_ptr<WindowOuterSize> QtWindowSystem::OuterSize(QWidget& window)
{
    return std::make_unique<QtWindowOuterSize>(window);
}

} // namespace glypher::shell
