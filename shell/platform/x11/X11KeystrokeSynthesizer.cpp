#include "platform/x11/X11KeystrokeSynthesizer.hpp"

#include <X11/XKBlib.h>
#include <X11/Xatom.h>
#include <X11/Xlib.h>
#include <X11/extensions/XTest.h>

#include <QMetaObject>
#include <algorithm>
#include <iterator>
#include <cstdlib>
#include <cstring>

#include "platform/x11/X11ErrorTrap.hpp"
#include "platform/x11/ServerKeymap.hpp"

namespace glypher::shell {
namespace {

using x11::Keysym;

// The child of the root that holds `window`: the window manager's frame
// around a managed window, or the window itself. None when unknown.
Window TopLevelOf(Display* display, Window window)
{
    const Window root = DefaultRootWindow(display);
    for (int depth = 0; depth < 64 && window != None && window != root; ++depth) {
        Window rootReturn = None;
        Window parent = None;
        Window* children = nullptr;
        unsigned count = 0;
        if (!XQueryTree(display, window, &rootReturn, &parent, &children, &count))
            return None;
        if (children != nullptr)
            XFree(children);
        if (parent == rootReturn)
            return window;
        window = parent;
    }
    return None;
}

// The window that an EWMH window manager names as its own, or None.
Window WindowManagerWindow(Display* display)
{
    Atom type = None;
    int format = 0;
    unsigned long count = 0;
    unsigned long remaining = 0;
    unsigned char* data = nullptr;
    const Atom check = XInternAtom(display, "_NET_SUPPORTING_WM_CHECK", False);
    Window window = None;
    if (XGetWindowProperty(display, DefaultRootWindow(display), check, 0, 1, False, XA_WINDOW, &type, &format, &count,
                           &remaining, &data)
            == Success
        && data != nullptr && type == XA_WINDOW && format == 32 && count == 1)
        window = *reinterpret_cast<Window*>(data);
    if (data != nullptr)
        XFree(data);
    return window;
}

// The characters of the texts among these jobs; an Enter job is a key, not text.
long long CharacterCount(const std::vector<std::vector<Keysym>>& jobs)
{
    long long count = 0;
    for (const auto& job : jobs)
        if (job != std::vector<Keysym> {x11::KeysymReturn})
            count += static_cast<long long>(job.size());
    return count;
}

void SleepFor(std::chrono::microseconds duration)
{
    if (duration.count() > 0)
        std::this_thread::sleep_for(duration);
}

} // namespace

X11KeystrokeSynthesizer::X11KeystrokeSynthesizer(X11KeystrokeOptions options)
    : options_(std::move(options))
    , callerContext_(std::make_unique<QObject>())
{
    const QByteArray name = options_.displayName;
    queryDisplay_ = XOpenDisplay(name.isEmpty() ? nullptr : name.constData());
    if (queryDisplay_ == nullptr) {
        unavailable_ = TypingProblem::NoDisplay;
        return;
    }
    int event = 0;
    int error = 0;
    int major = 0;
    int minor = 0;
    if (!XTestQueryExtension(queryDisplay_, &event, &error, &major, &minor)) {
        unavailable_ = TypingProblem::NoSyntheticKeys;
        return;
    }
    int opcode = 0;
    major = XkbMajorVersion;
    minor = XkbMinorVersion;
    if (!XkbQueryExtension(queryDisplay_, &opcode, &event, &error, &major, &minor)) {
        unavailable_ = TypingProblem::NoKeyboardExtension;
        return;
    }
    worker_ = std::thread([this] { WorkerLoop(); });
}

X11KeystrokeSynthesizer::~X11KeystrokeSynthesizer()
{
    {
        std::lock_guard lock(mutex_);
        stopping_ = true;
        jobs_.clear();
    }
    abort_ = true;
    wake_.notify_all();
    if (worker_.joinable())
        worker_.join();
    if (queryDisplay_ != nullptr)
        XCloseDisplay(queryDisplay_);
}

bool X11KeystrokeSynthesizer::FocusIsOutside(const QList<WId>& ownWindows)
{
    if (queryDisplay_ == nullptr)
        return false;
    x11::X11ErrorTrap trap(queryDisplay_);
    Window focus = None;
    int revertTo = 0;
    XGetInputFocus(queryDisplay_, &focus, &revertTo);
    const Window root = DefaultRootWindow(queryDisplay_);
    Window focusTop = None;
    if (focus == static_cast<Window>(PointerRoot)) {
        // Keys go to the window under the pointer.
        Window rootReturn = None;
        int rootX = 0, rootY = 0, x = 0, y = 0;
        unsigned mask = 0;
        XQueryPointer(queryDisplay_, root, &rootReturn, &focusTop, &rootX, &rootY, &x, &y, &mask);
    } else if (focus != None && focus != root) {
        focusTop = TopLevelOf(queryDisplay_, focus);
    }
    // While the window manager hands the focus over it parks it on no window,
    // the root or a window of its own (openbox: its _NET_SUPPORTING_WM_CHECK
    // window); keys typed then are lost, so that is not "outside" yet.
    bool outside = focusTop != None && focusTop != WindowManagerWindow(queryDisplay_);
    if (outside) {
        XWindowAttributes attributes {};
        outside = XGetWindowAttributes(queryDisplay_, focusTop, &attributes) && attributes.map_state == IsViewable;
    }
    for (const WId own : ownWindows) {
        if (outside && own != 0 && TopLevelOf(queryDisplay_, static_cast<Window>(own)) == focusTop)
            outside = false;
    }
    // A window that vanished on the way leaves the answer in doubt: say inside.
    if (trap.SyncAndTakeError())
        return false;
    return outside;
}

bool X11KeystrokeSynthesizer::TypeText(const QString& text)
{
    std::vector<Keysym> syms;
    const QList<uint> codePoints = text.toUcs4();
    syms.reserve(static_cast<std::size_t>(codePoints.size()));
    for (const uint c : codePoints) {
        const std::optional<Keysym> sym = x11::KeysymForCodePoint(static_cast<char32_t>(c));
        if (!sym)
            return false;
        syms.push_back(*sym);
    }
    return Queue(std::move(syms));
}

bool X11KeystrokeSynthesizer::PressEnter()
{
    return Queue({x11::KeysymReturn});
}

void X11KeystrokeSynthesizer::SetIdleHandler(std::function<void(const TypingReport&)> handler)
{
    std::lock_guard lock(mutex_);
    idleHandler_ = std::move(handler);
}

void X11KeystrokeSynthesizer::StopAndRestore()
{
    std::unique_lock lock(mutex_);
    jobs_.clear();
    abort_ = true;
    // The session under way stops after its current key and puts the map back.
    idleWake_.wait_for(lock, std::chrono::seconds(2), [this] { return !busy_; });
    abort_ = false;
}

bool X11KeystrokeSynthesizer::Queue(std::vector<Keysym> syms)
{
    if (unavailable_ != TypingProblem::NoProblem)
        return false;
    {
        std::lock_guard lock(mutex_);
        jobs_.push_back(std::move(syms));
    }
    wake_.notify_one();
    return true;
}

void X11KeystrokeSynthesizer::ReportIdle(const TypingReport& report)
{
    // The handler is looked up on delivery, not now: one replaced or cleared
    // meanwhile (its owner gone) must not be called.
    QMetaObject::invokeMethod(
        callerContext_.get(),
        [this, report] {
            std::function<void(const TypingReport&)> handler;
            {
                std::lock_guard lock(mutex_);
                handler = idleHandler_;
            }
            if (handler)
                handler(report);
        },
        Qt::QueuedConnection);
}

void X11KeystrokeSynthesizer::WorkerLoop()
{
    const QByteArray name = options_.displayName;
    Display* display = XOpenDisplay(name.isEmpty() ? nullptr : name.constData());
    // What the sessions since the last idle report did, added up.
    TypingReport pending;
    for (;;) {
        std::vector<std::vector<Keysym>> jobs;
        {
            std::unique_lock lock(mutex_);
            wake_.wait(lock, [this] { return stopping_ || !jobs_.empty(); });
            if (stopping_)
                break;
            busy_ = true;
        }
        TypingReport session;
        if (display == nullptr) {
            session.problem = TypingProblem::NoDisplay;
        } else if (!WaitForModifiersReleased(display)) {
            session.problem = TypingProblem::ModifierHeld;
        }
        // Everything queued meanwhile goes out in one session: one map change.
        {
            std::lock_guard lock(mutex_);
            jobs.assign(std::make_move_iterator(jobs_.begin()), std::make_move_iterator(jobs_.end()));
            jobs_.clear();
        }
        if (session.problem == TypingProblem::NoProblem)
            session = TypeSession(display, jobs);
        else
            session.queuedCharacters = CharacterCount(jobs);
        if (pending.problem == TypingProblem::NoProblem)
            pending.problem = session.problem;
        pending.typedCharacters += session.typedCharacters;
        pending.queuedCharacters += session.queuedCharacters;
        bool idle = false;
        {
            std::lock_guard lock(mutex_);
            busy_ = false;
            idle = jobs_.empty() && !stopping_;
        }
        idleWake_.notify_all();
        if (idle) {
            ReportIdle(pending);
            pending = {};
        }
    }
    if (display != nullptr)
        XCloseDisplay(display);
}

bool X11KeystrokeSynthesizer::WaitForModifiersReleased(Display* display)
{
    x11::ServerKeymap keyboard(display);
    if (!keyboard.Valid())
        return false;
    const auto deadline = std::chrono::steady_clock::now() + options_.modifierReleaseWait;
    for (;;) {
        char keys[32] {};
        XQueryKeymap(display, keys);
        bool held = false;
        for (const unsigned code : keyboard.ModifierKeycodes())
            held = held || (keys[code / 8] & (1 << (code % 8))) != 0;
        if (!held)
            return true;
        if (abort_ || std::chrono::steady_clock::now() >= deadline)
            return false;
        std::this_thread::sleep_for(std::chrono::milliseconds(10));
    }
}

TypingReport X11KeystrokeSynthesizer::TypeSession(Display* display, const std::vector<std::vector<Keysym>>& jobs)
{
    TypingReport report;
    report.queuedCharacters = CharacterCount(jobs);
    if (std::all_of(jobs.begin(), jobs.end(), [](const auto& job) { return job.empty(); }))
        return report;
    x11::ServerKeymap keyboard(display);
    if (!keyboard.Valid()) {
        report.problem = TypingProblem::KeymapUnreadable;
        return report;
    }
    XkbStateRec state {};
    XkbGetState(display, XkbUseCoreKbd, &state);
    // Caps Lock and the like would change the level of every key: lifted for
    // the time of the text, locked again afterwards. Other locks (Num Lock)
    // stay and are counted in the levels.
    const unsigned lifted = state.locked_mods
        & (LockMask | ShiftMask | keyboard.RealModifiers(x11::ShiftModifier | x11::Level3Modifier));
    const unsigned kept = state.locked_mods & ~lifted;
    const x11::KeyboardSnapshot snapshot = keyboard.Snapshot(kept);
    // A job that cannot be typed is left out alone: the Enter after it still goes.
    bool skipped = false;
    std::vector<Keysym> syms;
    for (const std::vector<Keysym>& job : jobs) {
        if (x11::PlanKeystrokes(job, snapshot))
            syms.insert(syms.end(), job.begin(), job.end());
        else
            skipped = true;
    }
    const std::optional<std::vector<x11::Batch>> plan = x11::PlanKeystrokes(syms, snapshot);
    if (!plan) {
        report.problem = TypingProblem::NoKeyForCharacter;
        return report;
    }

    const std::chrono::microseconds delay(options_.keyDelay);
    const std::chrono::microseconds settle(options_.settleTime);
    auto send = [&](unsigned keycode, bool down) {
        XTestFakeKeyEvent(display, keycode, down ? True : False, CurrentTime);
        XFlush(display);
        SleepFor(delay);
    };
    unsigned held = x11::NoModifier;
    auto hold = [&](unsigned wanted) {
        const std::pair<unsigned, unsigned> keys[] = {
            {x11::ShiftModifier, keyboard.ShiftKeycode()}, {x11::Level3Modifier, keyboard.Level3Keycode()}};
        for (const auto& [bit, code] : keys)
            if ((held & bit) && !(wanted & bit))
                send(code, false);
        for (const auto& [bit, code] : keys)
            if (!(held & bit) && (wanted & bit))
                send(code, true);
        held = wanted;
    };

    if (lifted != 0)
        XkbLockModifiers(display, XkbUseCoreKbd, lifted, 0);
    std::size_t typedSyms = 0; // strokes go out in the order of syms, one each
    TypingProblem failure = TypingProblem::NoProblem;
    bool bound = false;
    for (const x11::Batch& batch : *plan) {
        if (!batch.bindings.empty()) {
            hold(x11::NoModifier);
            if (bound)
                SleepFor(settle); // the keys of the batch before must be read first
            bound = true;
            if (!keyboard.Bind(batch.bindings)) {
                failure = TypingProblem::KeymapNotAdapted;
                break;
            }
            SleepFor(settle);
        }
        for (const x11::Stroke& stroke : batch.strokes) {
            if (abort_) {
                failure = TypingProblem::Interrupted;
                break;
            }
            hold(stroke.modifiers);
            send(stroke.keycode, true);
            send(stroke.keycode, false);
            ++typedSyms;
        }
        if (failure != TypingProblem::NoProblem)
            break;
    }
    hold(x11::NoModifier);
    XSync(display, False);
    if (bound) {
        SleepFor(settle);
        if (!keyboard.Restore() && failure == TypingProblem::NoProblem)
            failure = TypingProblem::KeymapNotRestored;
    }
    if (lifted != 0)
        XkbLockModifiers(display, XkbUseCoreKbd, lifted, lifted);
    XSync(display, False);
    const auto typedEnd = syms.begin() + static_cast<std::ptrdiff_t>(std::min(typedSyms, syms.size()));
    report.typedCharacters = static_cast<long long>(std::count_if(syms.begin(), typedEnd, [](Keysym sym) {
        return sym != x11::KeysymReturn;
    }));
    report.problem = failure != TypingProblem::NoProblem ? failure
        : skipped                                   ? TypingProblem::NoKeyForCharacter
                                                    : TypingProblem::NoProblem;
    return report;
}

} // namespace glypher::shell
