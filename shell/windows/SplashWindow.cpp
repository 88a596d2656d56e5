#include "windows/SplashWindow.hpp"

#include <QPainter>
#include <QTimer>

#include "platform/Twips.hpp"

namespace glypher::shell {

SplashWindow::SplashWindow(QImage picture, WindowSystem& windows, std::function<void()> openMainWindow)
    : QWidget(nullptr, Qt::SplashScreen | Qt::FramelessWindowHint)
    , picture_(std::move(picture))
    , openMainWindow_(std::move(openMainWindow))
{
    setObjectName(QStringLiteral("Form2"));
    setWindowTitle(QStringLiteral("Form2"));
    // A screen reader says what starts, and what the picture shows, not "Form2".
    setAccessibleName(tr("Gl¥Ph€R démarre"));
    setAccessibleDescription(tr("Image d'accueil : le nom Gl¥Ph€R en lettres d'or sur un fond de nuit violet, une "
                                "vague de chat au-dessus, deux poissons et « smileys · vagues · dessins » au-dessous."));
    setAttribute(Qt::WA_DeleteOnClose);
    // Input goes nowhere: no focus, and the base handlers ignore clicks and keys.
    setFocusPolicy(Qt::NoFocus);
    setFixedSize(TwipsToPixels(ClientWidthTwips), TwipsToPixels(ClientHeightTwips));
    windows.CentreOnScreen(*this);

    // A child of the window, so that it goes with it.
    timer1_ = new QTimer(this);
    timer1_->setObjectName(QStringLiteral("Timer1"));
    timer1_->setSingleShot(true);
    // A coarse timer may fire up to 5 % early or late: 1500 ms means 1500 ms.
    timer1_->setTimerType(Qt::PreciseTimer);
    timer1_->setInterval(TimerMilliseconds);
    connect(timer1_, &QTimer::timeout, this, &SplashWindow::OpenMainWindow);
    timer1_->start();
}

void SplashWindow::paintEvent(QPaintEvent*)
{
    QPainter painter(this);
    // One image pixel per device-independent pixel; what lies beyond the
    // client area (the last column and two rows) is simply not seen.
    painter.drawImage(QPoint(0, 0), picture_);
    if (!painted_) {
        painted_ = true;
        emit FirstPainted();
    }
}

void SplashWindow::OpenMainWindow()
{
    if (openMainWindow_)
        openMainWindow_();
    close();
}

} // namespace glypher::shell
