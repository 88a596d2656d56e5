// Form2, the borderless start-up picture: centred, no taskbar entry, the
// picture drawn unscaled from the top-left corner. Its one-shot timer opens
// the main window and then destroys the splash. Clicks and keys do nothing.
#pragma once

#include <QImage>
#include <QWidget>
#include <functional>

#include "platform/WindowSystem.hpp"

class QTimer;

namespace glypher::shell {

class SplashWindow final : public QWidget {
    Q_OBJECT

public:
    static constexpr int ClientWidthTwips = 4590;
    static constexpr int ClientHeightTwips = 1980;
    static constexpr int TimerMilliseconds = 1500;

    // `openMainWindow` runs once, on the timer's tick, before the splash goes.
    SplashWindow(QImage picture, WindowSystem& windows, std::function<void()> openMainWindow);

    // Emitted on the first paint (for start-up measurements).
    Q_SIGNAL void FirstPainted();

protected:
    void paintEvent(QPaintEvent* event) override;

private:
    void OpenMainWindow();

    QImage picture_;
    std::function<void()> openMainWindow_;
    QTimer* timer1_ = nullptr;
    bool painted_ = false;
};

} // namespace glypher::shell
