// What closing the main window does: typing under way is stopped and the
// keyboard put back, the last result is handed to whatever keeps it after the
// process, the window shrinks away, and the process ends. While it runs,
// clicks, keys and further close requests are swallowed. A minimised (or
// hidden) window is not animated, nor one that another program destroyed:
// the process ends at once.
#pragma once

#include <chrono>
#include <functional>

#include "closing/ClosingAnimation.hpp"
#include "platform/Clipboard.hpp"
#include "platform/KeystrokeSynthesizer.hpp"
#include "platform/WindowSystem.hpp"

class QWidget;

namespace glypher::shell {

// _exit: no destructors, no atexit handlers, no Qt clipboard hand-over.
[[noreturn]] void EndProcessAtOnce(int status);

// How long the tool lets the window shrink. Where the compositor takes each
// size at once the animation is over within it (native windows on sway and
// KWin: 0.15 to 0.3 s; openbox: 0.25 to 0.5 s, its last passes asking for
// nothing new); where every resize waits on the compositor (KWin's and
// mutter's XWayland: 0.6 to 4 s, more on a busy machine) it is cut there, so
// that with the hand-over the process is gone within a second of the close.
inline constexpr std::chrono::milliseconds ClosingAnimationBudget {500};
// One pass of the animation may itself block on a busy display server (a
// resize on mutter's XWayland under load waited 0.65 s): with a budget set,
// the process ends this long after it, whatever the pass under way.
inline constexpr std::chrono::milliseconds ClosingEndGrace {250};

struct ClosingServices {
    Clipboard& clipboard;
    KeystrokeSynthesizer& keystrokes;
    WindowSystem& windows;
};

class ClosingSequence {
public:
    // Tests pass a recorder as `endProcess`; in production it does not return.
    explicit ClosingSequence(ClosingServices services, std::function<void(int status)> endProcess = EndProcessAtOnce)
        : services_(services)
        , endProcess_(std::move(endProcess))
    {
    }

    // Once set, the animation stops after this long (see ClosingAnimationBudget),
    // and the process ends at the latest ClosingEndGrace later, from another
    // thread if a pass still blocks. Unset, it runs every pass however long they take.
    void SetAnimationBudget(std::chrono::milliseconds budget) { budget_ = budget; }

    // The main window's unload handler. Ends the process through endProcess.
    void Run(QWidget& window) { Close(&window); }
    // The same end when another program destroyed the main window: nothing
    // is left to shrink.
    void RunWithoutWindow() { Close(nullptr); }

    bool Running() const { return running_; }
    // What the last run did (for tests and measurements).
    const ClosingPasses& LastPasses() const { return passes_; }
    bool LastAnimated() const { return animated_; }
    KeepOutcome LastKeep() const { return keep_; }

private:
    void Close(QWidget* window);

    ClosingServices services_;
    std::function<void(int)> endProcess_;
    std::chrono::milliseconds budget_ = std::chrono::milliseconds::max();
    bool running_ = false;
    bool animated_ = false;
    KeepOutcome keep_ = KeepOutcome::NothingToKeep;
    ClosingPasses passes_;
};

} // namespace glypher::shell
