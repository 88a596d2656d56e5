// Types text into the focused window of a desktop that lends its keyboard
// through D-Bus (KDE Plasma, GNOME: see RemoteKeyboard.hpp). One
// keyboard-only session serves the whole process, opened when the tool
// first types, so a desktop that asks the user asks at most once per run.
//
// Such a keyboard types with the user's layout only: a key the layout lacks
// cannot be sent. So each character that the active layout gives, with
// Shift or AltGr at most, is typed as its key; the others are put on the
// clipboard and the primary selection and pasted with Shift+Insert, which
// Qt, GTK and terminal fields all take (bench/results/remotedesktop.md).
// Afterwards the clipboard holds again what it held before: the result.
//
// This class is the desktop's executor of the shared TypingWorker, which
// runs the typing on a thread of its own: the caller's event loop never
// waits for it, and serves the pasted text meanwhile. It stops, with no Enter,
// when one of our windows or another X window takes the focus, and on KWin
// when any other window becomes active (KWin's window list, which KWin shows
// the installed tool through its desktop file). While another glypher's
// window has the focus (its Injecter was clicked) it waits instead, and
// finishes once the focus is back; one glypher types at a time in the
// session (wayland::SessionTypingLock). A refused text is followed by no Enter.
#pragma once

#include <QStringList>
#include <atomic>
#include <chrono>
#include <memory>
#include <mutex>
#include <optional>
#include <string>

#include "platform/KeystrokeSynthesizer.hpp"
#include "platform/TypingWorker.hpp"
#include "platform/remotedesktop/LayoutKeys.hpp"
#include "platform/wayland/SessionTypingLock.hpp"

namespace glypher::shell {
class KeyboardGuardLink;
}

namespace glypher::shell::wayland {
class Selections;
}

namespace glypher::shell::remotedesktop {

class RemoteKeyboard;
class KWinActiveWindow;

enum class KeyboardService {
    // The portal; mutter's own service where no portal back-end lends a
    // keyboard (none installed, or one for another desktop that fails here),
    // never after the user turned the portal's request down.
    Automatic,
    Portal, // org.freedesktop.portal.RemoteDesktop only
    Mutter, // org.gnome.Mutter.RemoteDesktop only
};

struct RemoteDesktopOptions {
    KeyboardService service = KeyboardService::Automatic;
    // Every character as a keysym through the service, the layout's or not
    // (what other portal typists do): the benchmarks' yardstick only.
    bool keysymsOnly = false;
    // How long the user may take to answer a desktop's consent dialog.
    std::chrono::milliseconds consentWait {120000};
    // After offering a pasted run (through the tool's own selections): how
    // long the compositor may take to ask for it; and a pause before the
    // paste key goes.
    std::chrono::milliseconds selectionTaken {150};
    std::chrono::milliseconds selectionSettle {5};
    // After the paste key: how long the focused program may take to ask for
    // the text (no answer: the typing stops, no Enter), and a pause after it
    // did, for programs that insert the text later than they read it.
    std::chrono::milliseconds pasteServed {1500};
    std::chrono::milliseconds pasteSettle {20};
    // Pasted runs with at most this many characters of the layout between
    // them are pasted as one, those characters included. One paste costs
    // about as much as ten keys through KDE's portal (a key: 2.6 ms, a
    // shifted one twice that; a paste: about 30 ms, bench/results/
    // remotedesktop.md), so by default every text is one paste from its
    // first to its last character off the layout, and keys around it.
    int pasteMergeGap = 1 << 20;
    // The focus is checked again after so many keys, and before each Enter.
    int keysPerFocusCheck = 16;
    // How long a run waits for another glypher's to end (one typist at a time
    // in the session), and how long it waits while another glypher's window
    // is active before it stops as for any other window.
    std::chrono::milliseconds turnWait {20000};
    std::chrono::milliseconds otherInstanceWait {30000};
    // glypher-portal-keyboard-guard, which lets go of the keys this process
    // may leave down on KDE's portal should it die mid-typing; empty: none.
    QString guardProgram;
};

// A text, with what the clipboard held when it was queued, or an Enter.
struct RemoteDesktopJob {
    bool enter = false;
    QString text;
    QString clipboardBefore;
};

class RemoteDesktopKeystrokeSynthesizer final : public WorkerTypist<RemoteDesktopJob>, private TypingExecutor<RemoteDesktopJob> {
public:
    explicit RemoteDesktopKeystrokeSynthesizer(RemoteDesktopOptions options = {});
    ~RemoteDesktopKeystrokeSynthesizer() override;

    TypingAvailability Availability() override;
    bool FocusIsOutside(const QList<WId>& ownWindows) override;
    bool TypeText(const QString& text) override;
    bool PressEnter() override;
    // On KDE Plasma the result goes back on the clipboard through this
    // typist's own data-control connection after a paste.
    std::optional<QString> HeldClipboardText() override;

    // Which service types, once the session is open ("portal", "mutter"); empty before.
    std::string ServiceName();

private:
    TypingWorker<RemoteDesktopJob>& Worker() override { return worker_; }
    using Job = RemoteDesktopJob;
    class Run; // one run's keys, pastes and focus checks

    // The worker's executor, on the typing thread.
    bool IsEnter(const Job& job) const override { return job.enter; }
    long long Characters(const Job& job) const override;
    bool Start() override; // the session opened, the keys let go of
    TypingReport TypeBatch(const Jobs& jobs) override; // in the session's turn
    void Finish() override;

    TypingEnd OpenSession();
    // How the run that turned the session down ended; Completed while none did.
    TypingEnd Refusal();
    void ReleaseEveryKey();
    // The user's locks as the tool's window last saw them.
    KeyboardLocks LocksNow();
    // The layout the compositor gives its clients now; null: none read.
    std::unique_ptr<LayoutKeys> ReadLayout();
    TypingReport TypeJobs(const Jobs& jobs);

    RemoteDesktopOptions options_;
    std::unique_ptr<wayland::Selections> selections_;

    std::mutex mutex_; // what both threads see, below
    TypingEnd refused_ = TypingEnd::Completed; // once the session was turned down
    std::string serviceName_;
    QStringList ownTitles_; // of the windows last named to FocusIsOutside
    std::atomic<bool> ownWindowActive_ {false};
    bool toolOnX_ = false; // the tool's windows are X windows (XWayland)

    // The typing thread's own.
    TypingEnd opening_ = TypingEnd::Completed; // how the first opening went
    bool answerGiven_ = false; // the texts that waited for the desktop's answer get that answer
    std::unique_ptr<RemoteKeyboard> keyboard_;
    std::unique_ptr<KeyboardGuardLink> guard_;
    QString restoreToken_;
    std::uint64_t xTarget_ = 0; // the X focus when the last text began
    std::unique_ptr<KWinActiveWindow> activeWindows_; // null: KWin shows us no window list
    std::optional<std::string> activeTarget_; // KWin's active window then; nullopt: not followed
    bool textCutShort_ = false; // the last text stopped: its Enter is dropped
    wayland::SessionTypingLock typingLock_;

    // Declared last: its thread ends before anything it uses goes.
    TypingWorker<Job> worker_;
};

} // namespace glypher::shell::remotedesktop
