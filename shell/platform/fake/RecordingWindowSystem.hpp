// Window services for tests: records what the windows asked for and carries
// it out with plain Qt, so tests on a real desktop see real windows.
#pragma once

#include <QList>
#include <utility>

#include "platform/qt/QtWindowSystem.hpp"

namespace glypher::shell {

class RecordingWindowSystem final : public WindowSystem {
public:
    void CentreOnScreen(QWidget& window) override
    {
        centred.append(&window);
        qt_.CentreOnScreen(window);
    }
    void Minimise(QWidget& window) override
    {
        ++minimiseRequests;
        qt_.Minimise(window);
    }
    std::unique_ptr<WindowOuterSize> OuterSize(QWidget& window) override { return qt_.OuterSize(window); }
    // Recorded; a test plays the other program with DestroyByOthers().
    void WhenDestroyedByOthers(QWidget& window, std::function<void()> destroyed) override
    {
        watched = &window;
        destroyed_ = std::move(destroyed);
    }
    void DestroyByOthers()
    {
        if (destroyed_)
            std::exchange(destroyed_, {})();
    }

    QList<QWidget*> centred;
    int minimiseRequests = 0;
    QWidget* watched = nullptr;

private:
    QtWindowSystem qt_;
    std::function<void()> destroyed_;
};

} // namespace glypher::shell
