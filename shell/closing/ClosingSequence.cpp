#include "closing/ClosingSequence.hpp"

#include <QApplication>
#include <QEvent>
#include <QWidget>
#include <chrono>
#include <cstdio>
#include <unistd.h>

namespace glypher::shell {

namespace {

// Installed on the application while the window shrinks: the window is going
// away, so a click or a key there must not start anything, and a second close
// must not hide the window under the running animation.
class InputSwallower final : public QObject {
public:
    InputSwallower() { qApp->installEventFilter(this); }
    ~InputSwallower() override { qApp->removeEventFilter(this); }
    InputSwallower(const InputSwallower&) = delete;
    InputSwallower& operator=(const InputSwallower&) = delete;

protected:
    bool eventFilter(QObject*, QEvent* event) override
    {
        switch (event->type()) {
        case QEvent::Close:
            event->ignore();
            return true;
        case QEvent::MouseButtonPress:
        case QEvent::MouseButtonRelease:
        case QEvent::MouseButtonDblClick:
        case QEvent::KeyPress:
        case QEvent::KeyRelease:
        case QEvent::ShortcutOverride:
        case QEvent::Shortcut:
        case QEvent::Wheel:
        case QEvent::TouchBegin:
        case QEvent::TouchUpdate:
        case QEvent::TouchEnd:
            return true;
        default:
            return false;
        }
    }
};

} // namespace

void EndProcessAtOnce(int status)
{
    std::fflush(stdout);
    std::fflush(stderr);
    ::_exit(status);
}

void ClosingSequence::Close(QWidget* window)
{
    // A close that arrives while the window shrinks: the run under way ends the process.
    if (running_)
        return;
    running_ = true;
    animated_ = false;
    keep_ = KeepOutcome::NothingToKeep;
    passes_ = {};
    {
        const InputSwallower swallower;
        // Keys must not go on into whatever window has the focus once we are
        // gone, and the keyboard must be left as it was found.
        services_.keystrokes.StopAndRestore();
        // The last result goes to its keeper before the window shrinks: the
        // resizes must not queue up in front of the keeper's requests at a slow
        // compositor, and a process killed mid-animation has lost nothing.
        // Nothing can be copied meanwhile: clicks and keys are swallowed.
        keep_ = services_.clipboard.KeepAfterExit();
        if (keep_ == KeepOutcome::Failed || keep_ == KeepOutcome::TooLarge)
            std::fputs("glypher : le dernier résultat n'a pas pu rester dans le presse-papiers.\n", stderr);
        // Restoring a minimised window only to shrink it would pull it in
        // front of the chat; it goes at once instead.
        if (window != nullptr && window->isVisible() && !window->isMinimized()) {
            const std::unique_ptr<WindowOuterSize> size = services_.windows.OuterSize(*window);
            std::function<bool()> timeUp;
            if (budget_ != std::chrono::milliseconds::max())
                timeUp = [deadline = std::chrono::steady_clock::now() + budget_] {
                    return std::chrono::steady_clock::now() >= deadline;
                };
            passes_ = RunClosingAnimation(*size, [] { QCoreApplication::processEvents(QEventLoop::AllEvents); }, timeUp);
            animated_ = true;
        }
    }
    endProcess_(0);
    running_ = false;
}

} // namespace glypher::shell
