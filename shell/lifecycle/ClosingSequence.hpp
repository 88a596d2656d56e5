// What closing the main window does: the closing animation, then the clipboard
// handed to the keeper when this process owns it, then the end of the process.
// While it runs, clicks, keys and further close requests are swallowed. A
// minimised (or hidden) window is not animated: the process ends at once.
#pragma once

#include <QString>
#include <chrono>
#include <functional>

#include "lifecycle/ClosingAnimation.hpp"

class QWidget;

namespace glypher::shell {

// _exit: no destructors, no atexit handlers, no Qt clipboard hand-over.
[[noreturn]] void EndProcessAtOnce(int status);

struct ClosingOptions {
    // glypher-clipboard-keeper; empty: the clipboard is not kept.
    QString keeperProgram;
    std::chrono::milliseconds keeperWait {500};
    // Tests pass a recorder here; in production it does not return.
    std::function<void(int status)> endProcess = EndProcessAtOnce;
};

class ClosingSequence {
public:
    explicit ClosingSequence(ClosingOptions options) : options_(std::move(options)) {}

    // The main window's unload handler. Ends the process through endProcess.
    void Run(QWidget& window);

    bool Running() const { return running_; }
    // What the last run did (for tests and measurements).
    const ClosingPasses& LastPasses() const { return passes_; }
    bool LastAnimated() const { return animated_; }
    bool LastKeptClipboard() const { return keptClipboard_; }

private:
    bool KeepClipboard();

    ClosingOptions options_;
    bool running_ = false;
    bool animated_ = false;
    bool keptClipboard_ = false;
    ClosingPasses passes_;
};

} // namespace glypher::shell
