#include "platform/x11/X11KeystrokeSynthesizer.hpp"

#include <X11/XKBlib.h>
#include <X11/Xatom.h>
#include <X11/Xlib.h>
#include <X11/extensions/XTest.h>

#include <QFile>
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

// The characters typed by the first `typed` strokes of these keysyms (one each).
long long TypedCharacters(const std::vector<Keysym>& syms, std::size_t typed)
{
    const auto typedEnd = syms.begin() + static_cast<std::ptrdiff_t>(std::min(typed, syms.size()));
    return static_cast<long long>(
        std::count_if(syms.begin(), typedEnd, [](Keysym sym) { return sym != x11::KeysymReturn; }));
}

} // namespace

// One session: the strokes of one plan sent into the window that had the
// focus when it began, in batches under a server grab, the focus checked at
// the start of each: nobody can move the focus (nor change the map) between
// the check and the keys, so they reach the window checked and only it. The
// level modifiers are held as each stroke needs, the user's locks lifted
// meanwhile. It plans nothing and chooses no window.
class X11KeystrokeSynthesizer::Session {
public:
    Session(X11KeystrokeSynthesizer& typist, x11::ServerKeymap& keyboard, TypingTarget target,
            const std::vector<x11::Batch>& plan, bool additive, unsigned liftable, unsigned lifted)
        : typist_(typist)
        , display_(typist.display_)
        , keyboard_(keyboard)
        , target_(target)
        , plan_(plan)
        , additive_(additive)
        , liftable_(liftable)
        , lifted_(lifted)
    {
    }

    // Sends the plan, stopping at the first problem.
    TypingEnd Send();
    // Every key up, the locks as the user left them and, unless they are
    // kept, the spares given back; `failure` or what went wrong there.
    TypingEnd End(TypingEnd failure);
    // How many strokes went out, in the plan's order.
    std::size_t Typed() const { return typed_; }

private:
    TypingEnd Rebind(const x11::Batch& batch);
    TypingEnd SendStroke(const x11::Stroke& stroke);
    // The level modifiers down that `wanted` holds, the others up.
    void Hold(unsigned wanted);
    // How many key events Hold(wanted) sends.
    int ChangesFor(unsigned wanted) const;
    void Grab();
    void LetGo();
    TypingEnd FocusHeld();
    void PauseForOtherGlypher();
    void LiftLocksAgain();
    std::pair<unsigned, unsigned> ModifierKeys(int which) const;

    X11KeystrokeSynthesizer& typist_;
    Display* display_;
    x11::ServerKeymap& keyboard_;
    TypingTarget target_;
    const std::vector<x11::Batch>& plan_;
    const bool additive_;
    // Caps Lock and the like, lifted for the time of the text.
    const unsigned liftable_;
    unsigned lifted_;
    unsigned held_ = x11::NoModifier;
    bool grabbed_ = false;
    int strokesInGrab_ = 0;
    bool rebound_ = false; // keys typed earlier may have changed under a slow client
    std::size_t typed_ = 0;
};

TypingEnd X11KeystrokeSynthesizer::Session::Send()
{
    if (lifted_ != 0)
        XkbLockModifiers(display_, XkbUseCoreKbd, lifted_, 0);
    for (const x11::Batch& batch : plan_) {
        if (!batch.bindings.empty())
            if (const TypingEnd problem = Rebind(batch); problem != TypingEnd::Completed)
                return problem;
        for (const x11::Stroke& stroke : batch.strokes)
            if (const TypingEnd problem = SendStroke(stroke); problem != TypingEnd::Completed)
                return problem;
    }
    return TypingEnd::Completed;
}

TypingEnd X11KeystrokeSynthesizer::Session::Rebind(const x11::Batch& batch)
{
    LetGo();
    Hold(x11::NoModifier);
    const bool overwrites = !additive_ && (rebound_ || !typist_.spares_.empty());
    if (overwrites)
        typist_.SettleAfterLastKey(); // the keys typed on them must be read first
    rebound_ = true;
    const auto announce = [this](unsigned keycode, const x11::BoundSpare& spare) {
        if (typist_.guard_)
            typist_.guard_->Bound(x11::BindLine(keycode, spare));
    };
    const x11::BindOutcome outcome = keyboard_.Bind(batch.bindings, !additive_, announce);
    if (outcome != x11::BindOutcome::Bound)
        return outcome == x11::BindOutcome::ChangedMeanwhile ? TypingEnd::KeymapChangedMeanwhile
                                                             : TypingEnd::KeymapNotAdapted;
    const X11KeystrokeOptions& options = typist_.options_;
    SleepFor(overwrites || !options.keepBindings ? options.settleTime : options.newKeysSettleTime);
    return TypingEnd::Completed;
}

TypingEnd X11KeystrokeSynthesizer::Session::SendStroke(const x11::Stroke& stroke)
{
    if (typist_.worker_.Aborted())
        return TypingEnd::Interrupted;
    // A pause of the pace is made with the server free.
    const auto pause = typist_.PauseBefore(ChangesFor(stroke.modifiers) + 2);
    if (pause.count() > 0 || strokesInGrab_ >= typist_.options_.strokesPerGrab)
        LetGo();
    SleepFor(std::chrono::duration_cast<std::chrono::microseconds>(pause));
    // The rest, and the Enter, must not reach another window, nor go out on
    // someone else's map.
    if (!grabbed_)
        if (const TypingEnd problem = FocusHeld(); problem != TypingEnd::Completed)
            return problem;
    Hold(stroke.modifiers);
    typist_.SendKey(stroke.keycode, true);
    typist_.SendKey(stroke.keycode, false);
    typist_.lastKey_ = std::chrono::steady_clock::now();
    ++typed_;
    ++strokesInGrab_;
    return TypingEnd::Completed;
}

TypingEnd X11KeystrokeSynthesizer::Session::End(TypingEnd failure)
{
    LetGo();
    Hold(x11::NoModifier);
    typist_.lastKey_ = std::chrono::steady_clock::now();
    XSync(display_, False);
    if (!typist_.options_.keepBindings && !typist_.spares_.empty()) {
        typist_.SettleAfterLastKey();
        const x11::BoundSpares given = typist_.spares_;
        if (!x11::GiveSparesBack(display_, typist_.spares_) && failure == TypingEnd::Completed)
            failure = TypingEnd::KeymapNotRestored;
        if (typist_.guard_)
            for (const auto& [code, spare] : given)
                typist_.guard_->Freed(code);
    }
    if (lifted_ != 0)
        XkbLockModifiers(display_, XkbUseCoreKbd, lifted_, lifted_);
    XSync(display_, False);
    if (typist_.guard_)
        typist_.guard_->Idle();
    return failure;
}

std::pair<unsigned, unsigned> X11KeystrokeSynthesizer::Session::ModifierKeys(int which) const
{
    return which == 0 ? std::pair {static_cast<unsigned>(x11::ShiftModifier), keyboard_.ShiftKeycode()}
                      : std::pair {static_cast<unsigned>(x11::Level3Modifier), keyboard_.Level3Keycode()};
}

void X11KeystrokeSynthesizer::Session::Hold(unsigned wanted)
{
    for (int which = 0; which < 2; ++which)
        if (const auto [bit, code] = ModifierKeys(which); (held_ & bit) && !(wanted & bit))
            typist_.SendKey(code, false);
    for (int which = 0; which < 2; ++which)
        if (const auto [bit, code] = ModifierKeys(which); !(held_ & bit) && (wanted & bit))
            typist_.SendKey(code, true);
    held_ = wanted;
}

int X11KeystrokeSynthesizer::Session::ChangesFor(unsigned wanted) const
{
    int changes = 0;
    for (int which = 0; which < 2; ++which)
        if (const auto [bit, code] = ModifierKeys(which); code != 0 && ((held_ ^ wanted) & bit))
            ++changes;
    return changes;
}

void X11KeystrokeSynthesizer::Session::Grab()
{
    XGrabServer(display_);
    grabbed_ = true;
    strokesInGrab_ = 0;
}

void X11KeystrokeSynthesizer::Session::LetGo()
{
    if (!grabbed_)
        return;
    XUngrabServer(display_);
    // A round trip: the server has seen the grab end, and serves the clients
    // that waited before our next batch.
    XSync(display_, False);
    grabbed_ = false;
}

// While the focus rests on another glypher's window (the user clicked its
// Injecter, which gives the focus back at once), the keys wait: the
// modifiers go up and the locks are as the user left them; the rest is typed
// once the focus is back where it was. Anywhere else: stopped. Returns with
// the server grabbed when the keys may go.
TypingEnd X11KeystrokeSynthesizer::Session::FocusHeld()
{
    const auto waitingSince = std::chrono::steady_clock::now();
    bool waited = false;
    for (;;) {
        Grab();
        if (!FocusLeft(display_, target_))
            break;
        const bool otherGlypher = xlib::IsOtherGlypherWindow(display_, FocusWindow(display_));
        LetGo();
        if (typist_.worker_.Aborted())
            return TypingEnd::Interrupted;
        if (!otherGlypher || std::chrono::steady_clock::now() - waitingSince >= typist_.options_.otherInstanceWait)
            return TypingEnd::FocusMoved;
        if (!std::exchange(waited, true))
            PauseForOtherGlypher();
        std::this_thread::sleep_for(std::chrono::milliseconds(10));
    }
    if (keyboard_.MapChangedByOthers())
        return TypingEnd::KeymapChangedMeanwhile;
    if (waited)
        LiftLocksAgain();
    return TypingEnd::Completed;
}

void X11KeystrokeSynthesizer::Session::PauseForOtherGlypher()
{
    Hold(x11::NoModifier);
    if (lifted_ != 0)
        XkbLockModifiers(display_, XkbUseCoreKbd, lifted_, lifted_);
    if (typist_.guard_)
        typist_.guard_->Idle();
    XSync(display_, False);
}

void X11KeystrokeSynthesizer::Session::LiftLocksAgain()
{
    // The user may have changed the locks meanwhile.
    XkbStateRec now {};
    XkbGetState(display_, XkbUseCoreKbd, &now);
    lifted_ = now.locked_mods & liftable_;
    if (typist_.guard_)
        typist_.guard_->SessionKeys(KeysOf(plan_, keyboard_), lifted_);
    if (lifted_ != 0)
        XkbLockModifiers(display_, XkbUseCoreKbd, lifted_, 0);
}

X11KeystrokeSynthesizer::X11KeystrokeSynthesizer(X11KeystrokeOptions options)
    : options_(std::move(options))
    , worker_(*this, TypingWorkerOptions {.enterWait = std::chrono::milliseconds(50),
                                          .stopWait = std::chrono::seconds(2),
                                          .idlePoll = std::chrono::milliseconds(100),
                                          .reportStoppedRun = false})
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
    worker_.Start();
}

X11KeystrokeSynthesizer::~X11KeystrokeSynthesizer()
{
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

bool X11KeystrokeSynthesizer::Queue(X11Job syms)
{
    if (unavailable_ != TypingAvailability::Available)
        return false;
    worker_.Queue(std::move(syms));
    return true;
}

bool X11KeystrokeSynthesizer::IsEnter(const X11Job& job) const
{
    return job == X11Job {x11::KeysymReturn};
}

long long X11KeystrokeSynthesizer::Characters(const X11Job& job) const
{
    return IsEnter(job) ? 0 : static_cast<long long>(job.size());
}

bool X11KeystrokeSynthesizer::Start()
{
    const QByteArray name = options_.displayName;
    display_ = XOpenDisplay(name.isEmpty() ? nullptr : name.constData());
    if (display_ != nullptr) {
        // Map changes are watched, to stop when someone else makes one.
        XkbSelectEvents(display_, XkbUseCoreKbd, XkbMapNotifyMask | XkbNewKeyboardNotifyMask,
                        XkbMapNotifyMask | XkbNewKeyboardNotifyMask);
        // And a switch to another layout of the map (another group).
        XkbSelectEventDetails(display_, XkbUseCoreKbd, XkbStateNotify, XkbGroupStateMask, XkbGroupStateMask);
        turn_ = std::make_unique<x11::TypingTurn>(display_);
    }
    return true; // without a connection, every batch says so
}

TypingEnd X11KeystrokeSynthesizer::Prepare()
{
    if (display_ == nullptr)
        return TypingEnd::NoDisplay;
    if (!TakeTurn(options_.turnWait))
        return worker_.Aborted() ? TypingEnd::Interrupted : TypingEnd::TurnNotGiven;
    if (!WaitForModifiersReleased())
        return TypingEnd::ModifierHeld;
    return TypingEnd::Completed;
}

TypingReport X11KeystrokeSynthesizer::TypeBatch(const Jobs& jobs)
{
    const auto deadline = std::chrono::steady_clock::now() + options_.sparesWait;
    bool wantsSpares = false;
    TypingReport session = TypeSession(jobs, true, wantsSpares);
    if (!wantsSpares)
        return session;
    // Another typist may be keeping the spares: it is asked to give them back.
    turn_->SetWaitingForSpares(true);
    while (wantsSpares && !worker_.Aborted()) {
        turn_->GiveBack();
        std::this_thread::sleep_for(std::chrono::milliseconds(20));
        const bool last = std::chrono::steady_clock::now() >= deadline;
        if (!TakeTurn(options_.turnWait))
            break;
        session = TypeSession(jobs, !last, wantsSpares);
    }
    turn_->SetWaitingForSpares(false);
    if (wantsSpares) {
        session.problem = worker_.Aborted() ? TypingEnd::Interrupted : TypingEnd::TurnNotGiven;
        session.queuedCharacters = 0;
        for (const X11Job& job : jobs)
            session.queuedCharacters += Characters(job);
    }
    return session;
}

void X11KeystrokeSynthesizer::AfterBatch()
{
    if (turn_)
        turn_->GiveBack();
}

void X11KeystrokeSynthesizer::WhileIdle()
{
    // Spares kept between texts are given back when another typist waits for some.
    if (turn_->OthersWaitingForSpares())
        GiveEverythingBack();
}

void X11KeystrokeSynthesizer::Restore()
{
    if (display_ != nullptr)
        GiveEverythingBack();
    enterOfLeftOutText_ = false; // dropped with the rest
}

void X11KeystrokeSynthesizer::Finish()
{
    if (display_ == nullptr)
        return;
    GiveEverythingBack();
    turn_.reset();
    XCloseDisplay(display_);
    display_ = nullptr;
}

bool X11KeystrokeSynthesizer::TakeTurn(std::chrono::milliseconds wait)
{
    if (!turn_)
        return false;
    const auto deadline = std::chrono::steady_clock::now() + wait;
    while (!turn_->TryTake()) {
        if (worker_.Aborted() || std::chrono::steady_clock::now() >= deadline)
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

void X11KeystrokeSynthesizer::SendKey(unsigned keycode, bool down)
{
    XTestFakeKeyEvent(display_, keycode, down ? True : False, CurrentTime);
    clientCaughtUp_ = std::max(clientCaughtUp_, std::chrono::steady_clock::now()) + options_.laggingClientEventCost;
}

void X11KeystrokeSynthesizer::SettleAfterLastKey()
{
    const auto until = std::max(lastKey_, clientCaughtUp_) + options_.settleTime;
    const auto now = std::chrono::steady_clock::now();
    if (until > now)
        std::this_thread::sleep_for(until - now);
}

void X11KeystrokeSynthesizer::GiveEverythingBack()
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
        x11::GiveSparesBack(display_, spares_);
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

bool X11KeystrokeSynthesizer::WaitForModifiersReleased()
{
    x11::ServerKeymap keyboard(display_, spares_);
    if (!keyboard.Valid())
        return false;
    const auto deadline = std::chrono::steady_clock::now() + options_.modifierReleaseWait;
    for (;;) {
        char keys[32] {};
        XQueryKeymap(display_, keys);
        bool held = false;
        for (const unsigned code : keyboard.ModifierKeycodes())
            held = held || (keys[code / 8] & (1 << (code % 8))) != 0;
        if (!held)
            return true;
        if (worker_.Aborted() || std::chrono::steady_clock::now() >= deadline)
            return false;
        std::this_thread::sleep_for(std::chrono::milliseconds(10));
    }
}

std::vector<Keysym> X11KeystrokeSynthesizer::TypeableSyms(const Jobs& jobs, const x11::KeyboardSnapshot& asFree,
                                                          bool& skipped)
{
    // A text that cannot be typed is left out whole, and its Enter with it
    // (alone, it would send the chat an empty line); later passes still go.
    skipped = false;
    bool enterLeftOut = enterOfLeftOutText_; // its text was left out in the session before
    std::vector<Keysym> syms;
    for (const X11Job& job : jobs) {
        const bool enter = IsEnter(job);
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
    return syms;
}

TypingReport X11KeystrokeSynthesizer::TypeSession(const Jobs& jobs, bool mayWait, bool& wantsSpares)
{
    wantsSpares = false;
    TypingReport report;
    for (const X11Job& job : jobs)
        report.queuedCharacters += Characters(job);
    if (std::all_of(jobs.begin(), jobs.end(), [](const auto& job) { return job.empty(); }))
        return report;
    if (!guard_ && !options_.guardProgram.isEmpty())
        guard_ = KeyboardGuardLink::Start(QFile::encodeName(options_.guardProgram).toStdString(),
                                          options_.displayName.toStdString());
    x11::ServerKeymap keyboard(display_, spares_);
    if (!keyboard.Valid()) {
        report.problem = TypingEnd::KeymapUnreadable;
        return report;
    }
    // Keys go to the window that has the focus now, and only to it.
    const TypingTarget typingInto = CurrentTarget(display_);
    XkbStateRec state {};
    XkbGetState(display_, XkbUseCoreKbd, &state);
    // Caps Lock and the like would change the level of every key: lifted for
    // the time of the text, locked again afterwards. Other locks (Num Lock)
    // stay and are counted in the levels.
    const unsigned liftable = LockMask | ShiftMask | keyboard.RealModifiers(x11::ShiftModifier | x11::Level3Modifier);
    const unsigned lifted = state.locked_mods & liftable;
    const unsigned kept = state.locked_mods & ~lifted;
    // Two views: the spares we hold as keys on the map (a text that needs no
    // other keysym, or only free spares, changes nothing we typed with), and
    // the spares we hold as free (room for a text that needs more).
    const x11::KeyboardSnapshot withOurs = keyboard.Snapshot(kept);
    const x11::KeyboardSnapshot asFree = keyboard.Snapshot(kept, true);
    // With no spare free, another typist may be keeping them: it is asked first.
    if (mayWait && asFree.spareKeycodes.empty()
        && std::any_of(jobs.begin(), jobs.end(), [&](const auto& job) { return !x11::PlanKeystrokes(job, asFree); })) {
        wantsSpares = true;
        return report;
    }
    bool skipped = false;
    const std::vector<Keysym> syms = TypeableSyms(jobs, asFree, skipped);
    std::optional<std::vector<x11::Batch>> plan = x11::PlanKeystrokes(syms, withOurs);
    const bool additive = plan && MapChanges(*plan) <= 1;
    if (!additive)
        plan = x11::PlanKeystrokes(syms, asFree);
    if (!plan) {
        report.problem = TypingEnd::NoKeyForCharacter;
        return report;
    }
    if (guard_)
        guard_->SessionKeys(KeysOf(*plan, keyboard), lifted);
    Session session(*this, keyboard, typingInto, *plan, additive, liftable, lifted);
    const TypingEnd failure = session.End(session.Send());
    report.typedCharacters = TypedCharacters(syms, session.Typed());
    report.problem = failure != TypingEnd::Completed ? failure
        : skipped                                   ? TypingEnd::NoKeyForCharacter
                                                    : TypingEnd::Completed;
    return report;
}

} // namespace glypher::shell
