// Types text into the focused X11 window with XTest, every character as
// itself: keysyms on the current map are typed at their Shift/AltGr level,
// the others are bound to spare keycodes for the time of the text and the
// map is put back afterwards. Typing runs on a thread of its own with its own
// connection, so the caller's event loop never waits for it. It does not move
// the focus. Only for X11 sessions: the desktop seam picks it.
#pragma once

#include <QByteArray>
#include <QObject>
#include <QString>
#include <atomic>
#include <chrono>
#include <condition_variable>
#include <deque>
#include <memory>
#include <mutex>
#include <thread>
#include <vector>

#include "platform/KeystrokeSynthesizer.hpp"
#include "platform/x11/KeystrokePlan.hpp"

typedef struct _XDisplay Display;

namespace glypher::shell {

struct X11KeystrokeOptions {
    // The pause after every key event (press or release). Light clients read
    // every key exactly even at 0, but a client that lags behind the keys
    // reads the tail with the map already put back; 500 µs (about 450
    // characters a second) kept a client spending 1 ms per key exact
    // (bench/results/injection.md).
    std::chrono::microseconds keyDelay {500};
    // Time given to clients to fetch the map after it changes, before the first
    // key and again before it is put back (sooner loses the end of the line).
    std::chrono::milliseconds settleTime {150};
    // How long a modifier key still held by the user (the click on the tool)
    // may delay typing before the text is given up.
    std::chrono::milliseconds modifierReleaseWait {3000};
    // The X display to type on; empty means $DISPLAY.
    QByteArray displayName;
};

class X11KeystrokeSynthesizer final : public KeystrokeSynthesizer {
public:
    explicit X11KeystrokeSynthesizer(X11KeystrokeOptions options = {});
    // Stops after the key being typed; the map is put back and no key stays down.
    ~X11KeystrokeSynthesizer() override;

    TypingProblem Availability() override { return unavailable_; }
    // Also false while the focus rests on no client window at all (none, the
    // root, the window manager's own window): keys would be lost there.
    bool FocusIsOutside(const QList<WId>& ownWindows) override;
    bool TypeText(const QString& text) override;
    bool PressEnter() override;
    void SetIdleHandler(std::function<void(const TypingReport& report)> handler) override;
    void StopAndRestore() override;

private:
    bool Queue(std::vector<x11::Keysym> syms);
    void WorkerLoop();
    TypingReport TypeSession(Display* display, const std::vector<std::vector<x11::Keysym>>& jobs);
    bool WaitForModifiersReleased(Display* display);
    void ReportIdle(const TypingReport& report);

    X11KeystrokeOptions options_;
    TypingProblem unavailable_ = TypingProblem::NoProblem;
    Display* queryDisplay_ = nullptr; // the caller's thread only

    std::mutex mutex_;
    std::condition_variable wake_;
    std::deque<std::vector<x11::Keysym>> jobs_;
    std::function<void(const TypingReport&)> idleHandler_;
    bool stopping_ = false;
    bool busy_ = false; // a session is being typed
    std::condition_variable idleWake_;
    std::atomic<bool> abort_ {false};

    std::unique_ptr<QObject> callerContext_; // idle reports are delivered on its thread
    std::thread worker_;
};

} // namespace glypher::shell
