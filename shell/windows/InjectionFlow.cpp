#include "windows/InjectionFlow.hpp"

#include <QTimer>
#include <QWidget>
#include <QWindow>

#include "windows/Controls.hpp"
#include "windows/Messages.hpp"

namespace glypher::shell {

namespace {

// The window manager hands the focus on within a few milliseconds; every
// poll costs a few round trips to the display.
constexpr int FocusPollMilliseconds = 4;
constexpr int MinimiseRetryMilliseconds = 200;

} // namespace

InjectionFlow::InjectionFlow(QWidget& window, KeystrokeSynthesizer& keystrokes, WindowSystem& windows,
                             std::function<void(const QString&)> notify, int focusWaitMilliseconds)
    : QObject(&window)
    , window_(window)
    , keystrokes_(keystrokes)
    , windows_(windows)
    , notify_(std::move(notify))
    , focusWaitMilliseconds_(focusWaitMilliseconds)
{
    focusWaitTimer_ = new QTimer(this);
    focusWaitTimer_->setInterval(FocusPollMilliseconds);
    focusWaitTimer_->setTimerType(Qt::PreciseTimer);
    connect(focusWaitTimer_, &QTimer::timeout, this, &InjectionFlow::PollFocus);
    keystrokes_.SetIdleHandler([this](const TypingReport& report) {
        if (report.problem != TypingEnd::Completed)
            notify_(DescribeTyping(report));
    });
}

InjectionFlow::~InjectionFlow() { keystrokes_.SetIdleHandler({}); }

void InjectionFlow::Start(long passes, std::function<QString()> readResult)
{
    const TypingAvailability unavailable = keystrokes_.Availability();
    if (unavailable != TypingAvailability::Available) {
        notify_(DescribeTyping(unavailable));
        return;
    }
    if (focusWaitTimer_->isActive())
        return;
    pendingPasses_ = passes;
    readResult_ = std::move(readResult);
    windows_.Minimise(window_);
    if (pendingPasses_ < 1)
        return;
    // The window manager hands the focus back asynchronously: type only once
    // it has left this window, so no key can land in the tool itself.
    focusWaitClock_.start();
    nextMinimiseRetry_ = MinimiseRetryMilliseconds;
    focusWaitTimer_->start();
}

void InjectionFlow::PollFocus()
{
    const qint64 elapsed = focusWaitClock_.elapsed();
    if (keystrokes_.FocusIsOutside({window_.winId()})) {
        focusWaitTimer_->stop();
        TypePasses();
    } else if (elapsed >= focusWaitMilliseconds_) {
        focusWaitTimer_->stop();
        notify_(tr("Rien n'a été tapé : aucune autre fenêtre n'a reçu le clavier."));
    } else if (elapsed >= nextMinimiseRetry_) {
        nextMinimiseRetry_ += MinimiseRetryMilliseconds;
        // The window manager dropped the request (it may, right after
        // raising the window): ask again.
        if (StillOnScreen())
            windows_.Minimise(window_);
    }
}

bool InjectionFlow::StillOnScreen() const
{
    // A minimised window is unmapped, so it has nothing exposed any more.
    return window_.windowHandle() != nullptr && window_.windowHandle()->isExposed();
}

void InjectionFlow::TypePasses()
{
    for (long pass = 1; pass <= pendingPasses_; ++pass) {
        // The boxes keep one line of visible text; this keeps any other way in
        // from typing an Enter, a Tab or an Escape in the middle of the result.
        if (!keystrokes_.TypeText(QStringLiteral(" ") + ToOneVisibleLine(readResult_()))) {
            // Refused whole, so nothing of it went: its Enter would send the
            // chat an empty line, and the passes after it the same refusal.
            const TypingAvailability unavailable = keystrokes_.Availability();
            notify_(unavailable != TypingAvailability::Available ? DescribeTyping(unavailable)
                                                                 : DescribeTyping(TypingEnd::NoKeyForCharacter));
            return;
        }
        keystrokes_.PressEnter();
    }
}

} // namespace glypher::shell
