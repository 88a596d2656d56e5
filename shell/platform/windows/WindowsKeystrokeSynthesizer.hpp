// Types text into the foreground window of a Windows desktop with SendInput:
// every UTF-16 unit as a Unicode key (KEYEVENTF_UNICODE, a surrogate pair as
// two units), so no layout and no key notation is involved, and Enter as
// VK_RETURN. Each character's press and release go out in one call: a process
// killed mid-text leaves no key down. Into a Qt window, characters outside the
// BMP (emoji) are pasted instead (Ctrl+V, the clipboard rendered on request,
// so the typist knows the window took it), and the text that was on the
// clipboard is put back afterwards. Typing waits until the user's Shift, Ctrl,
// Alt and Windows keys are up, checks the foreground window before each
// character and stops, with no Enter, when it moves. A window of a higher
// integrity level (an elevated program) refuses injected keys: that is found
// out before the first key, and nothing is typed. This class is the Windows
// executor of the shared TypingWorker, which runs the typing on a thread of
// its own; it does not move the focus.
#pragma once

#include <chrono>
#include <mutex>
#include <optional>
#include <string>

#include "platform/KeystrokeSynthesizer.hpp"
#include "platform/TypingWorker.hpp"

namespace glypher::shell::windows {

struct WindowsKeystrokeOptions {
    // How long a modifier still held by the user (the click on the tool) may
    // delay typing before the text is given up.
    std::chrono::milliseconds modifierReleaseWait {3000};
    // Qt's Windows key mapper (6.4) hands a character outside the BMP to its
    // field at once, while the keys sent before it still wait in Qt's queue
    // (flushed only once no input is pending): an emoji lands ahead of the
    // text typed before it, and no pause is long enough for sure (20 ms
    // around each was exact for a short text, not for a 500-character one
    // while the field loaded fallback fonts). Into Qt windows such runs are
    // pasted, in order with the keys; elsewhere they are typed.
    bool pasteAstralIntoQt = true;
    // How long a window may take to read a pasted run before typing stops.
    std::chrono::milliseconds pasteWait {3000};
    // How long StopAndRestore() waits for the key being typed.
    std::chrono::milliseconds stopWait {2000};
};

// A text, or an Enter when `enter` is set.
struct WindowsJob {
    std::u16string text;
    bool enter = false;
};

class WindowsKeystrokeSynthesizer final : public WorkerTypist<WindowsJob>, private TypingExecutor<WindowsJob> {
public:
    explicit WindowsKeystrokeSynthesizer(WindowsKeystrokeOptions options = {});
    // Stops after the key being typed.
    ~WindowsKeystrokeSynthesizer() override;

    TypingAvailability Availability() override { return TypingAvailability::Available; }
    // The foreground window belongs to another process (no window of this
    // one, the splash included, ever gets keys).
    bool FocusIsOutside(const QList<WId>& ownWindows) override;
    bool TypeText(const QString& text) override;
    bool PressEnter() override;
    // The text put back after pasting, while the clipboard still holds it.
    std::optional<QString> HeldClipboardText() override;

private:
    TypingWorker<WindowsJob>& Worker() override { return worker_; }
    using Job = WindowsJob;

    // The worker's executor, on the typing thread.
    bool IsEnter(const Job& job) const override { return job.enter; }
    long long Characters(const Job& job) const override;
    TypingReport TypeBatch(const Jobs& jobs) override;
    // A pass that went wrong takes its rest and its Enter with it.
    bool EndsPass(const TypingReport& report) const override { return report.problem != TypingEnd::Completed; }
    void Finish() override; // the clipboard's window goes

    TypingReport TypeSession(const Jobs& jobs);
    // One job into `target`, which must stay in the foreground.
    TypingEnd TypeJob(const Job& job, struct HWND__* target, bool pasteAstral, long long& typed);
    // Why typing into `target` must stop now, if it must.
    TypingEnd Stopped(struct HWND__* target) const;
    bool WaitForModifiersReleased();
    // Pastes `run` into the foreground window; false when it was not read in time.
    bool Paste(const std::u16string& run);
    // The window that owns the clipboard while a run is pasted; null when none could be made.
    struct HWND__* ClipboardOwner();
    // Puts the clipboard's text from before the first paste back.
    void PutClipboardBack();
    static long long __stdcall ClipboardOwnerProc(struct HWND__* window, unsigned message, unsigned long long wParam,
                                                  long long lParam);

    WindowsKeystrokeOptions options_;

    // The typing thread's own. A pass (a text, then its Enter) may reach the
    // worker in two batches: the window the first began in, which the rest
    // must go to.
    std::optional<quintptr> openPass_;
    // The window that owns the clipboard while a run is pasted, and what the
    // clipboard held before.
    void* clipboardOwner_ = nullptr;
    std::optional<std::u16string> pasting_; // rendered when the window asks
    bool pasteRead_ = false;
    std::optional<std::u16string> clipboardBefore_;
    bool pasted_ = false;

    std::mutex mutex_; // for the two below, which both threads see
    std::optional<QString> putBack_;
    unsigned long putBackSequence_ = 0;

    // Declared last: its thread ends before anything it uses goes.
    TypingWorker<Job> worker_;
};

} // namespace glypher::shell::windows
