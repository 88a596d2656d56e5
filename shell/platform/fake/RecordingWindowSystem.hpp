// Window services for tests: records what the windows asked for and carries
// it out with plain Qt, so tests on a real desktop see real windows.
#pragma once

#include <QList>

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

    QList<QWidget*> centred;
    int minimiseRequests = 0;

private:
    QtWindowSystem qt_;
};

} // namespace glypher::shell
