// Types text into the focused X11 window with XTest, every character as
// itself: keysyms on the current map are typed at their Shift/AltGr level,
// the others are bound to spare keycodes, which stay bound for later texts
// (or, as an option, only for the time of the text) and are given back when
// typing stops for good. A session stops, with no Enter, when the focus
// leaves the window that had it, someone else changes the map or another
// layout of it becomes active; typists on one server take turns. Keys go out
// in short batches under a server grab, the focus checked at each batch's
// start, so none can reach a window that took the focus meanwhile. While the
// focus rests on another glypher's window (its Injecter was just clicked) the
// session waits and finishes once the focus is back, keeping the turn, so
// that the other's text never joins a cut-off one. glypher-keyboard-guard,
// when given, repairs the keyboard should this process die.
// This class is the X11 executor of the shared TypingWorker, which owns the
// queue, the thread (with a connection of its own here) and the stop; the
// caller's event loop never waits for it. It does not move the focus. Only
// for X11 sessions: the desktop seam picks it.
#pragma once

#include <QByteArray>
#include <QObject>
#include <QString>
#include <chrono>
#include <memory>
#include <vector>

#include "platform/KeystrokeSynthesizer.hpp"
#include "platform/TypingWorker.hpp"
#include "platform/helpers/KeyboardGuardLink.hpp"
#include "platform/x11/KeystrokePlan.hpp"
#include "platform/x11/SpareKeys.hpp"

typedef struct _XDisplay Display;

namespace glypher::shell {

struct X11KeystrokeOptions {
    // A pause after every key event (press or release), on top of the pace
    // below; 0: keys go out as fast as the server takes them.
    std::chrono::microseconds keyDelay {0};
    // A client that lags behind the keys reads them on the map as it is
    // when it gets to them, so keys typed on spares must not be rebound or
    // given back before it has read them. The typist keeps count of how far
    // behind a client spending `laggingClientEventCost` on every key event
    // would be, lets it fall at most `clientBacklog` behind (beyond that
    // the keys go out at its pace), and waits for it to catch up before any
    // such change. 500 µs a key event kept a client spending 1 ms per key
    // press exact (bench/results/injection.md); a chat line of up to about
    // a hundred keys goes out at full speed.
    std::chrono::microseconds laggingClientEventCost {500};
    std::chrono::milliseconds clientBacklog {100};
    // Time given to clients to fetch the map after it changes, once they have
    // read every key: before keys they may still look up are rebound or put
    // back (sooner loses the end of the line).
    std::chrono::milliseconds settleTime {150};
    // How long a modifier key still held by the user (the click on the tool)
    // may delay typing before the text is given up.
    std::chrono::milliseconds modifierReleaseWait {3000};
    // The pause after binding spares that nothing was typed with yet, before
    // their first key: clients read the change notice in order with the
    // keys, and no key still in flight can be read on the changed keys.
    std::chrono::milliseconds newKeysSettleTime {0};
    // Keep the spares bound between texts, so that a text whose characters
    // are already bound needs no map change and no pause; given back by
    // StopAndRestore() and the destructor. Off: given back after every text.
    bool keepBindings = true;
    // How long a session waits for another typist on the same server.
    std::chrono::milliseconds turnWait {20000};
    // How long a text that needs spares waits for another typist to give
    // back the ones it keeps (it is asked to) before the text is left out.
    std::chrono::milliseconds sparesWait {3000};
    // Keys go out in batches of at most this many characters, each under a
    // server grab taken before the focus is checked: no other client can move
    // the focus between the check and the keys. A pause of the pace below
    // ends a batch (the desktop is never held still while we wait).
    int strokesPerGrab = 32;
    // How long a session waits while the focus rests on a window of another
    // glypher process before it stops as for any other window.
    std::chrono::milliseconds otherInstanceWait {30000};
    // How long the final giving back waits for the turn before leaving it to
    // the guard (or, without one, doing it anyway).
    std::chrono::milliseconds restoreTurnWait {300};
    // glypher-keyboard-guard; empty: no guard.
    QString guardProgram;
    // The X display to type on; empty means $DISPLAY.
    QByteArray displayName;
};

// A text's keysyms, or an Enter ({KeysymReturn}).
using X11Job = std::vector<x11::Keysym>;

class X11KeystrokeSynthesizer final : public WorkerTypist<X11Job>, private TypingExecutor<X11Job> {
public:
    explicit X11KeystrokeSynthesizer(X11KeystrokeOptions options = {});
    // Stops after the key being typed; the map is put back and no key stays down.
    ~X11KeystrokeSynthesizer() override;

    TypingAvailability Availability() override { return unavailable_; }
    // Also false while the focus rests on no client window at all (none, the
    // root, the window manager's own window): keys would be lost there.
    bool FocusIsOutside(const QList<WId>& ownWindows) override;
    bool TypeText(const QString& text) override;
    bool PressEnter() override;

private:
    TypingWorker<X11Job>& Worker() override { return worker_; }
    class Session; // one session's keys, grabs and waits
    bool Queue(X11Job syms);

    // The worker's executor, on the typing thread.
    bool IsEnter(const X11Job& job) const override;
    long long Characters(const X11Job& job) const override;
    bool Start() override; // the typing thread's connection
    TypingEnd Prepare() override; // the turn, and the user's modifiers up
    TypingReport TypeBatch(const Jobs& jobs) override;
    void AfterBatch() override; // the turn given back
    bool HoldsBetweenBatches() const override { return !spares_.empty() && turn_ != nullptr; }
    void WhileIdle() override; // spares given back to a typist waiting for some
    void Restore() override;
    void Finish() override;

    // `wantsSpares`: nothing typed, the text needs spares and none is free;
    // with `mayWait`, the caller waits for another typist to give some back.
    TypingReport TypeSession(const Jobs& jobs, bool mayWait, bool& wantsSpares);
    // Asks the other typists for spares and tries again until some are free.
    TypingReport WaitForSpares(const Jobs& jobs);
    // The keysyms of the jobs that can be typed at all: a text that cannot is
    // left out whole (`skipped`), and the Enter queued after it with it.
    std::vector<x11::Keysym> TypeableSyms(const Jobs& jobs, const x11::KeyboardSnapshot& asFree, bool& skipped);
    bool WaitForModifiersReleased();
    bool TakeTurn(std::chrono::milliseconds wait);
    // The pause due before `events` more key events: a lagging client kept
    // within clientBacklog of them, and keyDelay for each.
    std::chrono::steady_clock::duration PauseBefore(int events) const;
    // Sends one key event, unpaced: PauseBefore comes first.
    void SendKey(unsigned keycode, bool down);
    // Waits until a lagging client has read our keys and had the settle time since.
    void SettleAfterLastKey();
    void GiveEverythingBack();

    X11KeystrokeOptions options_;
    TypingAvailability unavailable_ = TypingAvailability::Available;
    Display* queryDisplay_ = nullptr; // the caller's thread only

    // The typing thread's own.
    Display* display_ = nullptr;
    x11::BoundSpares spares_;
    bool enterOfLeftOutText_ = false; // the next Enter goes with the text left out before it
    std::unique_ptr<x11::TypingTurn> turn_;
    std::unique_ptr<KeyboardGuardLink> guard_;
    std::chrono::steady_clock::time_point lastKey_ {};
    // When a client at laggingClientEventCost will have read every key event sent.
    std::chrono::steady_clock::time_point clientCaughtUp_ {};

    // Declared last: its thread ends before anything it uses goes.
    TypingWorker<X11Job> worker_;
};

} // namespace glypher::shell
