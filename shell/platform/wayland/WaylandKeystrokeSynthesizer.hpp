// Types text into the focused window of a wlroots desktop (sway) through a
// virtual keyboard: for each text it uploads a keymap holding exactly the
// text's characters, types them, and uploads the seat's own keymap again, so
// every character arrives as itself under any layout, in native Wayland and
// XWayland windows alike. Into a native window a text is pasted instead
// (Shift+Insert, the text on the clipboard and the primary selection through
// wlr-data-control), and only a fetch made while that window still has the
// focus gets it: no protocol ties a key to a window, so keys typed after a
// look at the focus reach whichever window took it meanwhile. The clipboard
// holds the tool's result again afterwards, and a window that does not fetch
// the text gets it as keys. This class is the wlroots executor of the shared
// TypingWorker, which runs the typing on a thread of its own (with its own
// connection here); the caller's event loop never waits for it. It does not
// move the focus, and stops with no Enter when the focus moves while it types,
// except to a window titled as ours (another glypher's, whose Injecter was
// clicked): then it waits and finishes once the focus is back. One glypher
// types at a time in the session (SessionTypingLock).
#pragma once

#include <QStringList>
#include <atomic>
#include <chrono>
#include <memory>
#include <mutex>
#include <optional>
#include <set>
#include <string>
#include <vector>

#include "platform/KeystrokeSynthesizer.hpp"
#include "platform/TypingWorker.hpp"
#include "platform/wayland/Selections.hpp"
#include "platform/wayland/SessionTypingLock.hpp"
#include "platform/wayland/TextKeymap.hpp"

namespace glypher::shell::wayland {

class ToplevelWatch;
class WaylandConnection;
class XWaylandKeys;

struct WaylandKeystrokeOptions {
    // Native Wayland clients read each key with the keymap sent before it, so
    // they need no pause. XWayland applies a new keymap at once, also to the
    // keys it has not handed on yet: while an X window has the focus, the
    // keymap changes only once XWayland shows the marker key typed after the
    // keys. An X client reads the keymap anew when it comes to the notice of
    // a change in its queue, and then gets the one in force by then (Qt on
    // XWayland read the last keymap's keys under the user's, in every run of
    // a text of many keymaps with no more than this): the keymap changes only
    // once the client has also answered a _NET_WM_PING sent after the keys,
    // or, from a window that takes no ping (xterm, which reads keys with the
    // keymap it had), this long after XWayland has shown the marker (exact
    // into xterm in every run of the tests and benches; not measured below
    // 10 ms). A window that leaves the ping unanswered for so long gets no
    // other in the session: the rest waits the settle only.
    std::chrono::milliseconds xwaylandSettle {10};
    std::chrono::milliseconds xClientWait {1000};
    // GTK 3 reads each key's symbol with the keymap sent before it, but looks
    // its key bindings (Return's above all) up again through the keymap in
    // force when it handles the key: a keymap that arrives in the same read
    // as the last keys stands in for ours. A native window's keymap goes back
    // this long after the compositor has handed on the last key, so that the
    // window has read it first (every Enter into GTK 3 in the tests; lost in
    // 0 to 4 of 6 with the keymap back 0 to 20 ms later). A window busier
    // than that still types right: Enter is the Enter key and every text key
    // a character key under the user's keymap too. Cut short when more keys
    // are queued meanwhile.
    std::chrono::milliseconds waylandSettle {50};
    // The X display of XWayland; empty: $DISPLAY.
    std::string xDisplay;
    // A round trip after so many keys: the compositor reads the keys before
    // more are sent (sending hundreds unchecked got the connection killed),
    // and a focus change is noticed within that many keys.
    int keysPerRoundtrip = 32;
    // The compositor hands the keys on to the window as fast as they come and
    // closes the connection of a client that falls too far behind reading
    // them (sway: between 1,600 and 2,000 keys left unread). foot, drawing
    // every key, was lost within 3,000 keys at full speed (some 50,000 a
    // second); at this pace it lasted every run, and a window may stop
    // reading for a third of a second without harm. Past the first burst,
    // keys go out no faster than this (0: no limit).
    int burstKeys = 256;
    double keysPerSecond = 4000;
    // How long the compositor may stay silent before the text is given up.
    std::chrono::milliseconds compositorWait {2000};
    // A pasted text: how long each step may take.
    PasteTimings paste;
    // Texts are pasted whole into native windows; false: only the stretch
    // from the first to the last character beyond U+FFFF (Chromium cuts such
    // a character typed as a key to its low 16 bits), the rest typed.
    bool pasteWholeTexts = true;
    // How long a session waits for another glypher's to end (one typist at a
    // time in the session), and how long it waits while the focus rests on a
    // window titled as ours before it stops as for any other window.
    std::chrono::milliseconds turnWait {20000};
    std::chrono::milliseconds otherInstanceWait {30000};
};

// A text's keysyms, or an Enter ({KeysymReturn}); or, where `pasted` is set, a
// text or stretch pasted into a native window (its keys still typed into an X
// window, which takes them whole).
struct WaylandJob {
    std::vector<Keysym> keys;
    std::optional<QString> pasted;
    QString clipboardBefore; // what goes back on the clipboard after the paste
};

class WaylandKeystrokeSynthesizer final : public WorkerTypist<WaylandJob>, private TypingExecutor<WaylandJob> {
public:
    // `toplevels` answers FocusIsOutside on the caller's thread.
    WaylandKeystrokeSynthesizer(std::shared_ptr<ToplevelWatch> toplevels, WaylandKeystrokeOptions options = {});
    // Stops after the key being typed; the seat's keymap is put back.
    ~WaylandKeystrokeSynthesizer() override;

    TypingAvailability Availability() override { return unavailable_; }
    bool FocusIsOutside(const QList<WId>& ownWindows) override;
    bool TypeText(const QString& text) override;
    bool PressEnter() override;
    // After a paste, the result goes back on the clipboard through this
    // typist's own data-control connection.
    std::optional<QString> HeldClipboardText() override;

private:
    TypingWorker<WaylandJob>& Worker() override { return worker_; }
    class Session; // one session's keymaps, keys and focus checks
    bool Queue(std::vector<WaylandJob> jobs);

    // The worker's executor, on the typing thread.
    bool IsEnter(const WaylandJob& job) const override;
    long long Characters(const WaylandJob& job) const override;
    bool Start() override; // the typing thread's connection
    TypingReport TypeBatch(const Jobs& jobs) override; // in the session's turn
    // A pass that went wrong takes its rest and its Enter with it (a keymap
    // not put back stops nothing).
    bool EndsPass(const TypingReport& report) const override;
    void Finish() override;

    // A connection the compositor closed (after a protocol error) is opened anew.
    void ReconnectIfClosed();
    // The window that has the focus now gets every key of the session, or
    // the typing stops: its id, or none with the problem why not.
    std::optional<std::uint64_t> SessionTarget(const QStringList& ownTitles, TypingEnd& problem);
    TypingReport TypeSession(const Jobs& jobs);
    // The session's keys in stretches of one keymap run or more, and its
    // pasted stretches (`pasting`: into a window that takes pastes).
    struct Stretch {
        std::vector<Keysym> keys;
        const WaylandJob* paste = nullptr;
    };
    static std::vector<Stretch> Stretches(const Jobs& jobs, bool pasting);

    WaylandKeystrokeOptions options_;
    std::shared_ptr<ToplevelWatch> toplevels_;
    TypingAvailability unavailable_ = TypingAvailability::Available;

    std::mutex mutex_;
    QStringList ownTitles_; // of the windows last named to FocusIsOutside, under mutex_
    std::atomic<bool> usable_ {false}; // the typing thread has a connection to type with
    std::unique_ptr<Selections> selections_; // null: the compositor has no data-control

    // The typing thread's own.
    std::unique_ptr<WaylandConnection> connection_;
    std::unique_ptr<XWaylandKeys> xwayland_;
    // A pass (a text, then its Enter) may reach the worker in two batches:
    // the window the first began in, which the rest must go to.
    std::optional<std::uint64_t> openPass_;
    SessionTypingLock typingLock_;
    // The windows that did not fetch a pasted stretch.
    std::set<std::uint64_t> notPasting_;

    // Declared last: its thread ends before anything it uses goes.
    TypingWorker<WaylandJob> worker_;
};

} // namespace glypher::shell::wayland
