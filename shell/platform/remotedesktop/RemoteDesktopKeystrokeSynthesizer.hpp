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
// Typing runs on a thread of its own; the caller's event loop never waits
// for it, and serves the pasted text meanwhile. It stops, with no Enter,
// when one of our windows or another X window takes the focus, and on KWin
// when any other window becomes active (KWin's window list, which KWin shows
// the installed tool through its desktop file). While another glypher's
// window has the focus (its Injecter was clicked) it waits instead, and
// finishes once the focus is back; one glypher types at a time in the
// session (wayland::SessionTypingLock). A refused text is followed by no Enter.
#pragma once

#include <QObject>
#include <QStringList>
#include <atomic>
#include <chrono>
#include <condition_variable>
#include <deque>
#include <memory>
#include <mutex>
#include <optional>
#include <string>
#include <thread>
#include <vector>

#include "platform/IdleReports.hpp"
#include "platform/KeystrokeSynthesizer.hpp"
#include "platform/remotedesktop/LayoutKeys.hpp"
#include "platform/wayland/SessionTypingLock.hpp"

namespace glypher::shell {
class KeyboardGuardLink;
}

namespace glypher::shell::remotedesktop {

class Selections;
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

class RemoteDesktopKeystrokeSynthesizer final : public KeystrokeSynthesizer {
public:
    explicit RemoteDesktopKeystrokeSynthesizer(RemoteDesktopOptions options = {});
    ~RemoteDesktopKeystrokeSynthesizer() override;

    TypingAvailability Availability() override;
    bool FocusIsOutside(const QList<WId>& ownWindows) override;
    bool TypeText(const QString& text) override;
    bool PressEnter() override;
    void SetIdleHandler(std::function<void(const TypingReport& report)> handler) override;
    void StopAndRestore() override;
    // On KDE Plasma the result goes back on the clipboard through this
    // typist's own data-control connection after a paste.
    std::optional<QString> HeldClipboardText() override;

    // Which service types, once the session is open ("portal", "mutter"); empty before.
    std::string ServiceName();

private:
    struct Job {
        bool enter = false;
        QString text;
        QString clipboardBefore;
    };
    void WorkerLoop();
    TypingEnd OpenSession(); // worker thread
    void ReleaseEveryKey(); // worker thread
    // The user's locks as the tool's window last saw them (worker thread).
    KeyboardLocks LocksNow();
    TypingReport TypeJobs(const std::vector<Job>& jobs);

    RemoteDesktopOptions options_;
    std::unique_ptr<Selections> selections_;
    IdleReports idleReports_; // to the thread that made this typist

    std::mutex mutex_;
    std::condition_variable wake_;
    std::condition_variable idleWake_;
    std::deque<Job> jobs_;
    TypingEnd refused_ = TypingEnd::Completed; // once the session was turned down
    std::string serviceName_;
    bool stopping_ = false;
    bool busy_ = false;
    std::atomic<bool> abort_ {false};
    std::atomic<bool> ownWindowActive_ {false};
    QStringList ownTitles_; // of the windows last named to FocusIsOutside
    bool toolOnX_ = false; // the tool's windows are X windows (XWayland)

    // Worker thread only.
    std::unique_ptr<RemoteKeyboard> keyboard_;
    std::unique_ptr<KeyboardGuardLink> guard_;
    QString restoreToken_;
    std::uint64_t xTarget_ = 0; // the X focus when the last text began
    std::unique_ptr<KWinActiveWindow> activeWindows_; // null: KWin shows us no window list
    std::optional<std::string> activeTarget_; // KWin's active window then; nullopt: not followed
    bool textCutShort_ = false; // the last text stopped: its Enter is dropped
    wayland::SessionTypingLock typingLock_;
    std::thread worker_;
};

} // namespace glypher::shell::remotedesktop
