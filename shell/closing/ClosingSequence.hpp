// What closing the main window does: typing under way is stopped and the
// keyboard put back, the window shrinks away, the last result is handed to
// whatever keeps it after the process, and the process ends. While it runs,
// clicks, keys and further close requests are swallowed. A minimised (or
// hidden) window is not animated: the process ends at once.
#pragma once

#include <functional>

#include "closing/ClosingAnimation.hpp"
#include "platform/Clipboard.hpp"
#include "platform/KeystrokeSynthesizer.hpp"
#include "platform/WindowSystem.hpp"

class QWidget;

namespace glypher::shell {

// _exit: no destructors, no atexit handlers, no Qt clipboard hand-over.
[[noreturn]] void EndProcessAtOnce(int status);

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

    // The main window's unload handler. Ends the process through endProcess.
    void Run(QWidget& window);

    bool Running() const { return running_; }
    // What the last run did (for tests and measurements).
    const ClosingPasses& LastPasses() const { return passes_; }
    bool LastAnimated() const { return animated_; }
    KeepOutcome LastKeep() const { return keep_; }

private:
    ClosingServices services_;
    std::function<void(int)> endProcess_;
    bool running_ = false;
    bool animated_ = false;
    KeepOutcome keep_ = KeepOutcome::NothingToKeep;
    ClosingPasses passes_;
};

} // namespace glypher::shell
