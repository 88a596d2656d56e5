// What Injecter does once clicked: minimise the main window, wait until the
// keyboard focus has left it, then queue a space, the result and Enter for
// each pass, and report in words what went wrong. Holds no decoration state:
// the result is read when the passes are typed.
#pragma once

#include <QElapsedTimer>
#include <QObject>
#include <QString>
#include <functional>

#include "platform/KeystrokeSynthesizer.hpp"
#include "platform/WindowSystem.hpp"

class QTimer;

namespace glypher::shell {

class InjectionFlow final : public QObject {
    Q_OBJECT

public:
    // `notify` shows one sentence in the window, in the user's language.
    InjectionFlow(QWidget& window, KeystrokeSynthesizer& keystrokes, WindowSystem& windows,
                  std::function<void(const QString&)> notify, int focusWaitMilliseconds);
    ~InjectionFlow() override;

    // Starts a run of `passes` passes, each typing " " + readResult() and Enter.
    // A run already waiting for the focus is not doubled.
    void Start(long passes, std::function<QString()> readResult);

private:
    void PollFocus();
    void TypePasses();
    bool StillOnScreen() const;

    QWidget& window_;
    KeystrokeSynthesizer& keystrokes_;
    WindowSystem& windows_;
    std::function<void(const QString&)> notify_;
    std::function<QString()> readResult_;
    int focusWaitMilliseconds_;
    QTimer* focusWaitTimer_ = nullptr;
    QElapsedTimer focusWaitClock_;
    qint64 nextMinimiseRetry_ = 0;
    long pendingPasses_ = 0;
};

} // namespace glypher::shell
