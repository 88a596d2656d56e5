#include "platform/x11/X11KeystrokeSynthesizer.hpp"

#include <X11/XKBlib.h>
#include <X11/Xatom.h>
#include <X11/Xlib.h>
#include <X11/extensions/XTest.h>

#include <QFile>
#include <QMetaObject>
#include <algorithm>
#include <iterator>
#include <utility>
#include <cstdlib>
#include <cstring>

#include "platform/xlib/GlypherWindows.hpp"
#include "platform/xlib/X11ErrorTrap.hpp"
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

// The window that has the keyboard focus now, as XGetInputFocus says.
Window FocusWindow(Display* display)
{
    Window focus = None;
    int revertTo = 0;
    XGetInputFocus(display, &focus, &revertTo);
    return focus;
}

// The top-level window (the window manager's frame, if any) that keys go to
// with the focus on `focus`: under the pointer for PointerRoot. None when
// keys go nowhere or it cannot be told.
Window KeyTarget(Display* display, Window focus)
{
    const Window root = DefaultRootWindow(display);
    if (focus == static_cast<Window>(PointerRoot)) {
        Window rootReturn = None, child = None;
        int rootX = 0, rootY = 0, x = 0, y = 0;
        unsigned mask = 0;
        XQueryPointer(display, root, &rootReturn, &child, &rootX, &rootY, &x, &y, &mask);
        return child;
    }
    if (focus == None || focus == root)
        return None;
    return TopLevelOf(display, focus);
}

// Where a session's keys go: the focus when it began and its top-level window.
struct TypingTarget {
    Window focus = None;
    Window topLevel = None;
};

TypingTarget CurrentTarget(Display* display)
{
    xlib::X11ErrorTrap trap(display);
    TypingTarget target;
    target.focus = FocusWindow(display);
    target.topLevel = KeyTarget(display, target.focus);
    trap.SyncAndTakeError();
    return target;
}

// Whether the keys would now go to another top-level window than the
// session's (a move inside the same one is followed, not a stop).
bool FocusLeft(Display* display, TypingTarget& target)
{
    const Window now = FocusWindow(display);
    if (now == target.focus)
        return false;
    xlib::X11ErrorTrap trap(display);
    const Window top = KeyTarget(display, now);
    const bool failed = trap.SyncAndTakeError();
    if (failed || top == None || top != target.topLevel)
        return true;
    target.focus = now;
    return false;
}

// Every key a session may hold down: its strokes and the level modifiers.
std::vector<unsigned> KeysOf(const std::vector<x11::Batch>& plan, const x11::ServerKeymap& keyboard)
{
    std::vector<unsigned> keys;
    for (const unsigned code : {keyboard.ShiftKeycode(), keyboard.Level3Keycode()})
        if (code != 0)
            keys.push_back(code);
    for (const x11::Batch& batch : plan)
        for (const x11::Stroke& stroke : batch.strokes)
            keys.push_back(stroke.keycode);
    std::sort(keys.begin(), keys.end());
    keys.erase(std::unique(keys.begin(), keys.end()), keys.end());
    return keys;
}

// How many of the batches change the map.
std::size_t MapChanges(const std::vector<x11::Batch>& plan)
{
    return static_cast<std::size_t>(
        std::count_if(plan.begin(), plan.end(), [](const x11::Batch& batch) { return !batch.bindings.empty(); }));
}

} // namespace

X11KeystrokeSynthesizer::X11KeystrokeSynthesizer(X11KeystrokeOptions options)
    : options_(std::move(options))
{
    const QByteArray name = options_.displayName;
    queryDisplay_ = XOpenDisplay(name.isEmpty() ? nullptr : name.constData());
    if (queryDisplay_ == nullptr) {
        unavailable_ = TypingAvailability::NoDisplay;
        return;
    }
    int event = 0;
    int error = 0;
    int major = 0;
    int minor = 0;
    if (!XTestQueryExtension(queryDisplay_, &event, &error, &major, &minor)) {
        unavailable_ = TypingAvailability::NoSyntheticKeys;
        return;
    }
    int opcode = 0;
    major = XkbMajorVersion;
    minor = XkbMinorVersion;
    if (!XkbQueryExtension(queryDisplay_, &opcode, &event, &error, &major, &minor)) {
        unavailable_ = TypingAvailability::NoKeyboardExtension;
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
    xlib::X11ErrorTrap trap(queryDisplay_);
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
    idleReports_.SetHandler(std::move(handler));
}

void X11KeystrokeSynthesizer::StopAndRestore()
{
    std::unique_lock lock(mutex_);
    jobs_.clear();
    abort_ = true;
    restoreRequested_ = true;
    wake_.notify_all();
    // The session under way stops after its current key; then the keyboard
    // is put back (a lagging client's catch-up of at most clientBacklog, a
    // settle pause and the map change: well under this bound).
    idleWake_.wait_for(lock, std::chrono::seconds(2), [this] { return !restoreRequested_ || !worker_.joinable(); });
    abort_ = false;
}

bool X11KeystrokeSynthesizer::Queue(std::vector<Keysym> syms)
{
    if (unavailable_ != TypingAvailability::Available)
        return false;
    {
        std::lock_guard lock(mutex_);
        jobs_.push_back(std::move(syms));
    }
    wake_.notify_one();
    return true;
}


void X11KeystrokeSynthesizer::WorkerLoop()
{
    const QByteArray name = options_.displayName;
    Display* display = XOpenDisplay(name.isEmpty() ? nullptr : name.constData());
    if (display != nullptr) {
        // Map changes are watched, to stop when someone else makes one.
        XkbSelectEvents(display, XkbUseCoreKbd, XkbMapNotifyMask | XkbNewKeyboardNotifyMask,
                        XkbMapNotifyMask | XkbNewKeyboardNotifyMask);
        // And a switch to another layout of the map (another group).
        XkbSelectEventDetails(display, XkbUseCoreKbd, XkbStateNotify, XkbGroupStateMask, XkbGroupStateMask);
        turn_ = std::make_unique<x11::TypingTurn>(display);
    }
    // What the sessions since the last idle report did, added up.
    TypingReport pending;
    for (;;) {
        std::vector<std::vector<Keysym>> jobs;
        {
            std::unique_lock lock(mutex_);
            const auto due = [this] { return stopping_ || restoreRequested_ || !jobs_.empty(); };
            // Spares kept between texts are given back when another typist waits for some.
            while (!due()) {
                if (spares_.empty() || !turn_) {
                    wake_.wait(lock, due);
                } else if (!wake_.wait_for(lock, std::chrono::milliseconds(100), due)) {
                    lock.unlock();
                    if (turn_->OthersWaitingForSpares())
                        GiveEverythingBack(display);
                    lock.lock();
                }
            }
            if (stopping_)
                break;
        }
        if (restoreRequested_) {
            if (display != nullptr)
                GiveEverythingBack(display);
            enterOfLeftOutText_ = false; // dropped with the rest
            {
                std::lock_guard lock(mutex_);
                restoreRequested_ = false;
                jobs_.clear();
            }
            idleWake_.notify_all();
            pending = {};
            continue;
        }
        TypingReport session;
        if (display == nullptr)
            session.problem = TypingEnd::NoDisplay;
        else if (!TakeTurn(options_.turnWait))
            session.problem = abort_ ? TypingEnd::Interrupted : TypingEnd::TurnNotGiven;
        else if (!WaitForModifiersReleased(display))
            session.problem = TypingEnd::ModifierHeld;
        // Everything queued meanwhile goes out in one session: one map change.
        {
            std::unique_lock lock(mutex_);
            // A text and the Enter queued right after it go in one session,
            // so that no other typist's turn comes between them.
            const auto lastIsEnter = [this] { return jobs_.back() == std::vector<Keysym> {x11::KeysymReturn}; };
            if (!jobs_.empty() && !lastIsEnter())
                wake_.wait_for(lock, std::chrono::milliseconds(50),
                               [&] { return stopping_ || restoreRequested_ || jobs_.empty() || lastIsEnter(); });
            jobs.assign(std::make_move_iterator(jobs_.begin()), std::make_move_iterator(jobs_.end()));
            jobs_.clear();
        }
        if (session.problem == TypingEnd::Completed) {
            const auto deadline = std::chrono::steady_clock::now() + options_.sparesWait;
            bool wantsSpares = false;
            session = TypeSession(display, jobs, true, wantsSpares);
            if (wantsSpares) {
                turn_->SetWaitingForSpares(true);
                while (wantsSpares && !abort_) {
                    turn_->GiveBack();
                    std::this_thread::sleep_for(std::chrono::milliseconds(20));
                    const bool last = std::chrono::steady_clock::now() >= deadline;
                    if (!TakeTurn(options_.turnWait))
                        break;
                    session = TypeSession(display, jobs, !last, wantsSpares);
                }
                turn_->SetWaitingForSpares(false);
                if (wantsSpares) {
                    session.problem = abort_ ? TypingEnd::Interrupted : TypingEnd::TurnNotGiven;
                    session.queuedCharacters = CharacterCount(jobs);
                }
            }
        } else {
            session.queuedCharacters = CharacterCount(jobs);
        }
        if (turn_)
            turn_->GiveBack();
        if (pending.problem == TypingEnd::Completed)
            pending.problem = session.problem;
        pending.typedCharacters += session.typedCharacters;
        pending.queuedCharacters += session.queuedCharacters;
        bool idle = false;
        {
            std::lock_guard lock(mutex_);
            idle = jobs_.empty() && !stopping_ && !restoreRequested_;
        }
        if (idle) {
            idleReports_.Post(pending);
            pending = {};
        }
    }
    if (display != nullptr) {
        GiveEverythingBack(display);
        turn_.reset();
        XCloseDisplay(display);
    }
    {
        std::lock_guard lock(mutex_);
        restoreRequested_ = false;
    }
    idleWake_.notify_all();
}

bool X11KeystrokeSynthesizer::TakeTurn(std::chrono::milliseconds wait)
{
    if (!turn_)
        return false;
    const auto deadline = std::chrono::steady_clock::now() + wait;
    while (!turn_->TryTake()) {
        if (abort_ || std::chrono::steady_clock::now() >= deadline)
            return false;
        std::this_thread::sleep_for(std::chrono::milliseconds(5));
    }
    return true;
}

std::chrono::steady_clock::duration X11KeystrokeSynthesizer::PauseBefore(int events) const
{
    const auto now = std::chrono::steady_clock::now();
    const auto backlog = std::max(clientCaughtUp_, now) + options_.laggingClientEventCost * events - now;
    const std::chrono::steady_clock::duration pause
        = std::max<std::chrono::steady_clock::duration>(backlog - options_.clientBacklog, {});
    return pause + options_.keyDelay * events;
}

void X11KeystrokeSynthesizer::SendKey(Display* display, unsigned keycode, bool down)
{
    XTestFakeKeyEvent(display, keycode, down ? True : False, CurrentTime);
    clientCaughtUp_ = std::max(clientCaughtUp_, std::chrono::steady_clock::now()) + options_.laggingClientEventCost;
}

void X11KeystrokeSynthesizer::SettleAfterLastKey()
{
    const auto until = std::max(lastKey_, clientCaughtUp_) + options_.settleTime;
    const auto now = std::chrono::steady_clock::now();
    if (until > now)
        std::this_thread::sleep_for(until - now);
}

void X11KeystrokeSynthesizer::GiveEverythingBack(Display* display)
{
    if (!spares_.empty()) {
        // Keys typed on the spares may still be waiting in a slow client.
        SettleAfterLastKey();
        const bool turn = TakeTurn(options_.restoreTurnWait);
        if (!turn && guard_) {
            // Another typist may be typing with our keysyms: the guard waits
            // for its turn and gives them back then.
            guard_.reset();
            spares_.clear();
            return;
        }
        const x11::BoundSpares given = spares_;
        x11::GiveSparesBack(display, spares_);
        if (turn_)
            turn_->GiveBack();
        if (guard_)
            for (const auto& [code, spare] : given)
                guard_->Freed(code);
    }
    if (guard_) {
        guard_->Done();
        guard_.reset();
    }
}

bool X11KeystrokeSynthesizer::WaitForModifiersReleased(Display* display)
{
    x11::ServerKeymap keyboard(display, spares_);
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

TypingReport X11KeystrokeSynthesizer::TypeSession(Display* display, const std::vector<std::vector<Keysym>>& jobs,
                                                  bool mayWait, bool& wantsSpares)
{
    wantsSpares = false;
    TypingReport report;
    report.queuedCharacters = CharacterCount(jobs);
    if (std::all_of(jobs.begin(), jobs.end(), [](const auto& job) { return job.empty(); }))
        return report;
    if (!guard_ && !options_.guardProgram.isEmpty())
        guard_ = KeyboardGuardLink::Start(QFile::encodeName(options_.guardProgram).toStdString(),
                                          options_.displayName.toStdString());
    x11::ServerKeymap keyboard(display, spares_);
    if (!keyboard.Valid()) {
        report.problem = TypingEnd::KeymapUnreadable;
        return report;
    }
    // Keys go to the window that has the focus now, and only to it.
    TypingTarget typingInto = CurrentTarget(display);
    XkbStateRec state {};
    XkbGetState(display, XkbUseCoreKbd, &state);
    // Caps Lock and the like would change the level of every key: lifted for
    // the time of the text, locked again afterwards. Other locks (Num Lock)
    // stay and are counted in the levels.
    const unsigned liftable = LockMask | ShiftMask | keyboard.RealModifiers(x11::ShiftModifier | x11::Level3Modifier);
    unsigned lifted = state.locked_mods & liftable;
    const unsigned kept = state.locked_mods & ~lifted;
    // Two views: the spares we hold as keys on the map (a text that needs no
    // other keysym, or only free spares, changes nothing we typed with), and
    // the spares we hold as free (room for a text that needs more).
    const x11::KeyboardSnapshot withOurs = keyboard.Snapshot(kept);
    const x11::KeyboardSnapshot asFree = keyboard.Snapshot(kept, true);
    // A text that cannot be typed is left out whole, and its Enter with it
    // (alone, it would send the chat an empty line); later passes still go.
    // With no spare free, another typist may be keeping them: it is asked first.
    if (mayWait && asFree.spareKeycodes.empty()
        && std::any_of(jobs.begin(), jobs.end(), [&](const auto& job) { return !x11::PlanKeystrokes(job, asFree); })) {
        wantsSpares = true;
        return report;
    }
    bool skipped = false;
    bool enterLeftOut = enterOfLeftOutText_; // its text was left out in the session before
    std::vector<Keysym> syms;
    for (const std::vector<Keysym>& job : jobs) {
        const bool enter = job == std::vector<Keysym> {x11::KeysymReturn};
        if (std::exchange(enterLeftOut, false) && enter)
            continue;
        if (x11::PlanKeystrokes(job, asFree)) {
            syms.insert(syms.end(), job.begin(), job.end());
        } else {
            skipped = true;
            enterLeftOut = !enter;
        }
    }
    // The Enter of the text left out last may come in the next session.
    enterOfLeftOutText_ = enterLeftOut;
    std::optional<std::vector<x11::Batch>> plan = x11::PlanKeystrokes(syms, withOurs);
    bool additive = plan && MapChanges(*plan) <= 1;
    if (!additive)
        plan = x11::PlanKeystrokes(syms, asFree);
    if (!plan) {
        report.problem = TypingEnd::NoKeyForCharacter;
        return report;
    }
    if (guard_)
        guard_->SessionKeys(KeysOf(*plan, keyboard), lifted);

    std::size_t typedSyms = 0; // strokes go out in the order of syms, one each
    TypingEnd failure = TypingEnd::Completed;
    auto send = [&](unsigned keycode, bool down) { SendKey(display, keycode, down); };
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
    // How many key events hold(wanted) sends.
    auto changesFor = [&](unsigned wanted) {
        int changes = 0;
        for (const auto& [bit, code] : {std::pair {x11::ShiftModifier, keyboard.ShiftKeycode()},
                                        std::pair {x11::Level3Modifier, keyboard.Level3Keycode()}})
            changes += code != 0 && ((held ^ wanted) & bit) ? 1 : 0;
        return changes;
    };
    auto announce = [this](unsigned keycode, const x11::BoundSpare& spare) {
        if (guard_)
            guard_->Bound(x11::BindLine(keycode, spare));
    };

    // Keys go out in batches under a server grab, the focus checked at the
    // start of each: nobody can move the focus (nor change the map) between
    // the check and the keys, so they reach the window checked and only it.
    bool grabbed = false;
    int strokesInGrab = 0;
    auto letGo = [&] {
        if (!grabbed)
            return;
        XUngrabServer(display);
        // A round trip: the server has seen the grab end, and serves the
        // clients that waited before our next batch.
        XSync(display, False);
        grabbed = false;
    };
    auto grab = [&] {
        XGrabServer(display);
        grabbed = true;
        strokesInGrab = 0;
    };
    // While the focus rests on another glypher's window (the user clicked its
    // Injecter, which gives the focus back at once), the keys wait: the
    // modifiers go up and the locks are as the user left them; the rest is
    // typed once the focus is back where it was. Anywhere else: stopped.
    auto focusHeld = [&]() -> TypingEnd {
        const auto waitingSince = std::chrono::steady_clock::now();
        bool waited = false;
        for (;;) {
            grab();
            if (!FocusLeft(display, typingInto))
                break;
            const bool otherGlypher = xlib::IsOtherGlypherWindow(display, FocusWindow(display));
            letGo();
            if (abort_)
                return TypingEnd::Interrupted;
            if (!otherGlypher || std::chrono::steady_clock::now() - waitingSince >= options_.otherInstanceWait)
                return TypingEnd::FocusMoved;
            if (!waited) {
                hold(x11::NoModifier);
                if (lifted != 0)
                    XkbLockModifiers(display, XkbUseCoreKbd, lifted, lifted);
                if (guard_)
                    guard_->Idle();
                XSync(display, False);
                waited = true;
            }
            std::this_thread::sleep_for(std::chrono::milliseconds(10));
        }
        if (keyboard.MapChangedByOthers())
            return TypingEnd::KeymapChangedMeanwhile;
        if (waited) {
            // The user may have changed the locks meanwhile.
            XkbStateRec now {};
            XkbGetState(display, XkbUseCoreKbd, &now);
            lifted = now.locked_mods & liftable;
            if (guard_)
                guard_->SessionKeys(KeysOf(*plan, keyboard), lifted);
            if (lifted != 0)
                XkbLockModifiers(display, XkbUseCoreKbd, lifted, 0);
        }
        return TypingEnd::Completed;
    };

    if (lifted != 0)
        XkbLockModifiers(display, XkbUseCoreKbd, lifted, 0);
    bool rebound = false; // keys typed earlier may have changed under a slow client
    for (const x11::Batch& batch : *plan) {
        if (!batch.bindings.empty()) {
            letGo();
            hold(x11::NoModifier);
            const bool overwrites = !additive && (rebound || !spares_.empty());
            if (overwrites)
                SettleAfterLastKey(); // the keys typed on them must be read first
            rebound = true;
            const x11::BindOutcome outcome = keyboard.Bind(batch.bindings, !additive, announce);
            if (outcome != x11::BindOutcome::Bound) {
                failure = outcome == x11::BindOutcome::ChangedMeanwhile ? TypingEnd::KeymapChangedMeanwhile
                                                                         : TypingEnd::KeymapNotAdapted;
                break;
            }
            SleepFor(overwrites || !options_.keepBindings ? options_.settleTime : options_.newKeysSettleTime);
        }
        for (const x11::Stroke& stroke : batch.strokes) {
            if (abort_) {
                failure = TypingEnd::Interrupted;
                break;
            }
            // A pause of the pace is made with the server free.
            const auto pause = PauseBefore(changesFor(stroke.modifiers) + 2);
            if (pause.count() > 0 || strokesInGrab >= options_.strokesPerGrab)
                letGo();
            SleepFor(std::chrono::duration_cast<std::chrono::microseconds>(pause));
            // The rest, and the Enter, must not reach another window, nor go
            // out on someone else's map.
            if (!grabbed) {
                failure = focusHeld();
                if (failure != TypingEnd::Completed)
                    break;
            }
            hold(stroke.modifiers);
            send(stroke.keycode, true);
            send(stroke.keycode, false);
            lastKey_ = std::chrono::steady_clock::now();
            ++typedSyms;
            ++strokesInGrab;
        }
        if (failure != TypingEnd::Completed)
            break;
    }
    letGo();
    hold(x11::NoModifier);
    lastKey_ = std::chrono::steady_clock::now();
    XSync(display, False);
    if (!options_.keepBindings && !spares_.empty()) {
        SettleAfterLastKey();
        const x11::BoundSpares given = spares_;
        if (!x11::GiveSparesBack(display, spares_) && failure == TypingEnd::Completed)
            failure = TypingEnd::KeymapNotRestored;
        if (guard_)
            for (const auto& [code, spare] : given)
                guard_->Freed(code);
    }
    if (lifted != 0)
        XkbLockModifiers(display, XkbUseCoreKbd, lifted, lifted);
    XSync(display, False);
    if (guard_)
        guard_->Idle();
    const auto typedEnd = syms.begin() + static_cast<std::ptrdiff_t>(std::min(typedSyms, syms.size()));
    report.typedCharacters = static_cast<long long>(std::count_if(syms.begin(), typedEnd, [](Keysym sym) {
        return sym != x11::KeysymReturn;
    }));
    report.problem = failure != TypingEnd::Completed ? failure
        : skipped                                   ? TypingEnd::NoKeyForCharacter
                                                    : TypingEnd::Completed;
    return report;
}

} // namespace glypher::shell
