#include "closing/ClosingSequence.hpp"

#include <QApplication>
#include <QEvent>
#include <QWidget>
#include <atomic>
#include <chrono>
#include <condition_variable>
#include <cstdio>
#include <mutex>
#include <optional>
#include <thread>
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

// Calls `atDeadline` on a thread of its own at the deadline, unless
// destroyed before it.
class EndWatch {
public:
    EndWatch(std::chrono::steady_clock::time_point deadline, std::function<void()> atDeadline)
        : thread_([this, deadline, atDeadline = std::move(atDeadline)] {
            std::unique_lock lock(mutex_);
            if (!wake_.wait_until(lock, deadline, [this] { return cancelled_; }))
                atDeadline();
        })
    {
    }
    ~EndWatch()
    {
        {
            std::lock_guard lock(mutex_);
            cancelled_ = true;
        }
        wake_.notify_all();
        thread_.join();
    }
    EndWatch(const EndWatch&) = delete;
    EndWatch& operator=(const EndWatch&) = delete;

private:
    std::mutex mutex_;
    std::condition_variable wake_;
    bool cancelled_ = false;
    std::thread thread_; // last: started once the rest is ready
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
    std::atomic<bool> ended {false}; // endProcess_ called, here or by the watch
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
            std::optional<EndWatch> watch;
            if (budget_ != std::chrono::milliseconds::max()) {
                const auto deadline = std::chrono::steady_clock::now() + budget_;
                timeUp = [deadline] { return std::chrono::steady_clock::now() >= deadline; };
                watch.emplace(deadline + ClosingEndGrace, [this, &ended] {
                    if (!ended.exchange(true))
                        endProcess_(0);
                });
            }
            passes_ = RunClosingAnimation(*size, [] { QCoreApplication::processEvents(QEventLoop::AllEvents); }, timeUp);
            animated_ = true;
        }
    }
    if (!ended.exchange(true))
        endProcess_(0);
    running_ = false;
}

} // namespace glypher::shell
