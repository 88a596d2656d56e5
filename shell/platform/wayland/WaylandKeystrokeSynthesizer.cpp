#include "platform/wayland/WaylandKeystrokeSynthesizer.hpp"

#include <sys/mman.h>
#include <unistd.h>
#include <wayland-client.h>

#include <algorithm>
#include <cstdlib>
#include <iterator>

#include "platform/wayland/ToplevelWatch.hpp"
#include "platform/wayland/WaylandConnection.hpp"
#include "platform/wayland/XWaylandKeys.hpp"
#include "virtual-keyboard-unstable-v1-client-protocol.h"

namespace glypher::shell::wayland {

namespace {

constexpr std::uint32_t KeyReleased = 0; // wl_keyboard.key_state
constexpr std::uint32_t KeyPressed = 1;

bool IsEnter(const WaylandJob& job) { return !job.pasted && job.keys == std::vector<Keysym> {KeysymReturn}; }

long long CountOtherThanReturn(const std::vector<Keysym>& keys, std::size_t upTo)
{
    const auto end = keys.begin() + static_cast<std::ptrdiff_t>(std::min(upTo, keys.size()));
    return static_cast<long long>(std::count_if(keys.begin(), end, [](Keysym sym) { return sym != KeysymReturn; }));
}

bool BeyondUtf16Unit(uint c) { return c > 0xffff; }

std::uint32_t Now()
{
    using namespace std::chrono;
    return static_cast<std::uint32_t>(duration_cast<milliseconds>(steady_clock::now().time_since_epoch()).count());
}

template <class Duration> void SleepFor(Duration duration)
{
    if (duration.count() > 0)
        std::this_thread::sleep_for(duration);
}

// Hands the keymap to the compositor through a sealed-off memory file.
bool UploadKeymap(zwp_virtual_keyboard_v1* keyboard, const std::string& text)
{
    const int fd = memfd_create("glypher-keymap", MFD_CLOEXEC);
    if (fd < 0)
        return false;
    const std::size_t size = text.size() + 1; // with its terminating NUL
    bool written = true;
    for (std::size_t done = 0; written && done < size;) {
        const ssize_t n = write(fd, text.c_str() + done, size - done);
        written = n > 0;
        done += written ? static_cast<std::size_t>(n) : 0;
    }
    if (written)
        zwp_virtual_keyboard_v1_keymap(keyboard, WL_KEYBOARD_KEYMAP_FORMAT_XKB_V1, fd,
                                       static_cast<std::uint32_t>(size));
    close(fd); // the request carries a duplicate
    if (written)
        zwp_virtual_keyboard_v1_modifiers(keyboard, 0, 0, 0, 0);
    return written;
}

} // namespace

// One session: its keysyms typed into one window, through keymaps made for
// them one run at a time, at the pace the compositor can take, the focus
// checked every few keys and before each Enter. It chooses no window, takes
// no turn and touches no queue; the seat's keymap goes back at its end.
class WaylandKeystrokeSynthesizer::Session {
public:
    Session(WaylandKeystrokeSynthesizer& typist, zwp_virtual_keyboard_v1* keyboard, std::uint64_t target,
            QStringList ownTitles, bool throughXWayland)
        : typist_(typist)
        , connection_(*typist.connection_)
        , xwayland_(*typist.xwayland_)
        , keyboard_(keyboard)
        , target_(target)
        , ownTitles_(std::move(ownTitles))
        , wait_(typist.options_.compositorWait)
        , throughXWayland_(throughXWayland)
    {
    }

    // Types the keysyms, stopping at the first problem.
    TypingEnd Type(const std::vector<Keysym>& syms);
    // A stretch pasted with Shift+Insert (or typed, into a window that does
    // not fetch it), stopping at the first problem.
    TypingEnd Paste(const WaylandJob& job);
    // After the session's pastes, the result goes back on the clipboard.
    void PutClipboardBack();
    // The seat's keymap goes back whatever happened, once the last keys are
    // read: not in the same batch as them. `failure`, or what went wrong then.
    TypingEnd PutKeymapBack(const std::string& userKeymap, TypingEnd failure);
    // How many characters arrived (typed or pasted), Enters left out.
    long long TypedCharacters() const { return typedCharacters_; }

private:
    TypingEnd TypeRuns(const std::vector<Keysym>& syms);
    TypingEnd TypeRun(const std::vector<Keysym>& run);
    // The paste key, once the focus is seen where it was.
    TypingEnd PressPasteKey();
    // Before every Enter and every few keys: the compositor has read the
    // keys, the focus is where it was, XWayland keeps up.
    TypingEnd Checked();
    // The compositor has had every key so far, and the window has the focus still.
    TypingEnd Looked();
    bool FocusStayed();
    TypingEnd FocusHeld();
    void Key(std::uint32_t code, std::uint32_t state) { zwp_virtual_keyboard_v1_key(keyboard_, Now(), code, state); }
    // The marker key typed after the keys shows once XWayland has handled them.
    bool XWaylandKeepsUp();
    // Before any keymap change after keys: XWayland has handled them, and
    // its client read them (it answered a ping, or had the settle's time).
    void LetXWaylandCatchUp();
    // The keys go out no faster than the pace, after a first burst.
    void KeepPace();
    bool Aborted() const { return typist_.worker_.Aborted(); }

    static constexpr auto Marker = static_cast<std::uint8_t>(MarkerKey + 8);

    WaylandKeystrokeSynthesizer& typist_;
    WaylandConnection& connection_;
    XWaylandKeys& xwayland_;
    zwp_virtual_keyboard_v1* keyboard_;
    const std::uint64_t target_;
    const QStringList ownTitles_;
    const std::chrono::milliseconds wait_;
    const bool throughXWayland_;
    const std::chrono::steady_clock::time_point paceStart_ = std::chrono::steady_clock::now();
    std::size_t typed_ = 0;
    std::size_t sinceRoundtrip_ = 0;
    long long typedCharacters_ = 0;
    bool clientUnanswered_ = false; // the X client left a ping unanswered: no more pings
    const QString* kept_ = nullptr; // the clipboard's text before the first paste
};

TypingEnd WaylandKeystrokeSynthesizer::Session::Type(const std::vector<Keysym>& syms)
{
    const std::size_t before = typed_;
    const TypingEnd problem = TypeRuns(syms);
    typedCharacters_ += CountOtherThanReturn(syms, typed_ - before);
    return problem;
}

TypingEnd WaylandKeystrokeSynthesizer::Session::TypeRuns(const std::vector<Keysym>& syms)
{
    std::size_t begin = 0;
    for (const std::size_t end : SplitIntoKeymapRuns(syms)) {
        const std::vector<Keysym> run(syms.begin() + static_cast<std::ptrdiff_t>(begin),
                                      syms.begin() + static_cast<std::ptrdiff_t>(end));
        if (typed_ != 0)
            LetXWaylandCatchUp();
        begin = end;
        if (const TypingEnd problem = TypeRun(run); problem != TypingEnd::Completed)
            return problem;
    }
    return TypingEnd::Completed;
}

TypingEnd WaylandKeystrokeSynthesizer::Session::TypeRun(const std::vector<Keysym>& run)
{
    const TextKeymap keymap = BuildTextKeymap(run);
    if (!UploadKeymap(keyboard_, keymap.text) || !connection_.Roundtrip(wait_))
        return TypingEnd::KeymapNotAdapted;
    for (const Keysym sym : run) {
        if (Aborted())
            return TypingEnd::Interrupted;
        // Checked before every Enter too: an Enter into another window would
        // send a line the user never meant for it.
        if (sym == KeysymReturn || sinceRoundtrip_ >= static_cast<std::size_t>(typist_.options_.keysPerRoundtrip))
            if (const TypingEnd problem = Checked(); problem != TypingEnd::Completed)
                return problem;
        const std::uint32_t code = keymap.keys.at(sym);
        Key(code, KeyPressed);
        Key(code, KeyReleased);
        if (!connection_.Flush(wait_))
            return TypingEnd::KeymapNotAdapted;
        ++typed_;
        ++sinceRoundtrip_;
    }
    return TypingEnd::Completed;
}

TypingEnd WaylandKeystrokeSynthesizer::Session::Checked()
{
    sinceRoundtrip_ = 0;
    KeepPace();
    if (!connection_.Roundtrip(wait_))
        return TypingEnd::KeymapNotAdapted;
    if (const TypingEnd problem = FocusHeld(); problem != TypingEnd::Completed)
        return problem;
    // XWayland must not fall behind either: the compositor closes the
    // connection of a client whose events pile up unread, and every X window
    // goes with it.
    if (throughXWayland_ && !XWaylandKeepsUp())
        return TypingEnd::KeymapNotAdapted;
    return TypingEnd::Completed;
}

// On a keymap where Shift and Insert are real keys and Shift is the Shift
// modifier, held for the Insert key only.
TypingEnd WaylandKeystrokeSynthesizer::Session::Paste(const WaylandJob& job)
{
    TypingEnd problem = Aborted() ? TypingEnd::Interrupted : Looked();
    if (problem != TypingEnd::Completed)
        return problem;
    if (!UploadKeymap(keyboard_, BuildPasteKeymap().text) || !connection_.Roundtrip(wait_))
        return TypingEnd::KeymapNotAdapted;
    if (kept_ == nullptr)
        kept_ = &job.clipboardBefore;
    bool keySent = false;
    const auto pressed = [&] {
        problem = PressPasteKey();
        keySent = problem == TypingEnd::Completed;
        return keySent;
    };
    // Asked when the fetch comes: a window that took the focus after the
    // look before the key, and got the key, gets nothing.
    const auto focusStayed = [&] { return connection_.Roundtrip(wait_) && FocusStayed(); };
    const PasteOutcome outcome = PasteRun(*typist_.selections_, *job.pasted, typist_.options_.paste,
                                          {pressed, focusStayed, &typist_.worker_.AbortFlag()});
    if (!keySent && problem != TypingEnd::Completed)
        return problem;
    if (outcome == PasteOutcome::Refused) {
        problem = Aborted() ? TypingEnd::Interrupted : Looked();
        return problem != TypingEnd::Completed ? problem : TypingEnd::FocusMoved;
    }
    if (outcome == PasteOutcome::Pasted) {
        typedCharacters_ += static_cast<long long>(job.keys.size());
        // The focus may have moved while the text was fetched: looked at
        // before any key that follows.
        sinceRoundtrip_ = 0;
        return Aborted() ? TypingEnd::Interrupted : Looked();
    }
    // A window that never fetched the text while it kept the focus (GTK 3 on
    // sway pastes nothing, whoever offers it) gets the stretch as keys, now
    // and from now on; so does this one if the offer failed. A fetch after
    // this wait gets nothing, so the text does not come twice.
    problem = Aborted() ? TypingEnd::Interrupted : Looked();
    if (problem != TypingEnd::Completed)
        return problem;
    if (keySent)
        typist_.notPasting_.insert(target_);
    return Type(job.keys);
}

// The offer and its settle take a while: the focus is looked at again just
// before the key, which would paste into whichever window has it.
TypingEnd WaylandKeystrokeSynthesizer::Session::PressPasteKey()
{
    if (const TypingEnd problem = Aborted() ? TypingEnd::Interrupted : Looked();
        problem != TypingEnd::Completed)
        return problem;
    constexpr std::uint32_t ShiftMask = 1; // the Shift modifier's bit
    Key(ShiftKey, KeyPressed);
    zwp_virtual_keyboard_v1_modifiers(keyboard_, ShiftMask, 0, 0, 0);
    Key(InsertKey, KeyPressed);
    Key(InsertKey, KeyReleased);
    Key(ShiftKey, KeyReleased);
    zwp_virtual_keyboard_v1_modifiers(keyboard_, 0, 0, 0, 0);
    return connection_.Flush(wait_) ? TypingEnd::Completed : TypingEnd::KeymapNotAdapted;
}

void WaylandKeystrokeSynthesizer::Session::PutClipboardBack()
{
    if (kept_ != nullptr)
        typist_.selections_->Restore(*kept_, Aborted() ? std::chrono::milliseconds(0) : wait_);
}

TypingEnd WaylandKeystrokeSynthesizer::Session::Looked()
{
    if (!connection_.Roundtrip(wait_))
        return TypingEnd::KeymapNotAdapted;
    return FocusHeld();
}

bool WaylandKeystrokeSynthesizer::Session::FocusStayed()
{
    const Toplevel* active = connection_.Toplevels().Active();
    return active != nullptr && active->id == target_;
}

// While the focus rests on a window titled as ours (another glypher's, whose
// Injecter was clicked and hands the focus back at once: the compositor shows
// nothing that tells it from our own) or on none while the target is still
// there, the keys wait, and go on once the target is active again.
// Elsewhere: stopped.
TypingEnd WaylandKeystrokeSynthesizer::Session::FocusHeld()
{
    const auto waitingSince = std::chrono::steady_clock::now();
    while (!FocusStayed()) {
        const Toplevel* active = connection_.Toplevels().Active();
        const bool targetOpen = connection_.Toplevels().LastActive([&](const Toplevel& toplevel) {
            return toplevel.id != target_;
        }) != nullptr;
        const bool ours = active == nullptr ? targetOpen : ownTitles_.contains(QString::fromStdString(active->title));
        if (!ours || std::chrono::steady_clock::now() - waitingSince >= typist_.options_.otherInstanceWait)
            return TypingEnd::FocusMoved;
        if (Aborted())
            return TypingEnd::Interrupted;
        std::this_thread::sleep_for(std::chrono::milliseconds(10));
        if (!connection_.Roundtrip(wait_))
            return TypingEnd::KeymapNotAdapted;
    }
    return TypingEnd::Completed;
}

bool WaylandKeystrokeSynthesizer::Session::XWaylandKeepsUp()
{
    Key(MarkerKey, KeyPressed);
    const bool handled = connection_.Roundtrip(wait_) && xwayland_.WaitForKey(Marker, true, wait_);
    Key(MarkerKey, KeyReleased);
    return handled;
}

void WaylandKeystrokeSynthesizer::Session::LetXWaylandCatchUp()
{
    if (!throughXWayland_)
        return;
    XWaylandKeepsUp();
    connection_.Roundtrip(wait_);
    xwayland_.WaitForKey(Marker, false, wait_);
    // XWayland has handed every key on: the ping goes after them. A stopped
    // typing waits on no client (whoever stopped it may be waiting in its
    // own window's event loop).
    XWaylandKeys::Ping ping = XWaylandKeys::Ping::NotTaken;
    if (!clientUnanswered_ && !Aborted())
        ping = xwayland_.PingFocusedClient(typist_.options_.xClientWait);
    clientUnanswered_ = clientUnanswered_ || ping == XWaylandKeys::Ping::Unanswered;
    if (ping != XWaylandKeys::Ping::Answered)
        SleepFor(typist_.options_.xwaylandSettle);
}

void WaylandKeystrokeSynthesizer::Session::KeepPace()
{
    const WaylandKeystrokeOptions& options = typist_.options_;
    const auto burst = static_cast<std::size_t>(std::max(options.burstKeys, 0));
    if (options.keysPerSecond <= 0 || typed_ <= burst)
        return;
    const std::chrono::duration<double> due(static_cast<double>(typed_ - burst) / options.keysPerSecond);
    std::this_thread::sleep_until(paceStart_ + std::chrono::duration_cast<std::chrono::steady_clock::duration>(due));
}

TypingEnd WaylandKeystrokeSynthesizer::Session::PutKeymapBack(const std::string& userKeymap, TypingEnd failure)
{
    if (!connection_.Healthy())
        return failure == TypingEnd::Completed ? TypingEnd::KeymapNotRestored : failure;
    connection_.Roundtrip(wait_);
    LetXWaylandCatchUp();
    // Unless more is queued (a pass's Enter, come a moment after its text),
    // whose session uploads a keymap of ours again at once.
    if (!throughXWayland_ && typed_ > 0)
        typist_.worker_.WaitForMore(typist_.options_.waylandSettle);
    bool restored = true;
    if (!userKeymap.empty()) {
        restored = UploadKeymap(keyboard_, userKeymap) && connection_.Roundtrip(wait_);
    } else {
        // The seat had no keymap of its own to go back to: none of ours stays.
        connection_.DropTypingKeyboard();
        restored = connection_.Roundtrip(wait_);
    }
    if (!restored && failure == TypingEnd::Completed)
        return TypingEnd::KeymapNotRestored;
    return failure;
}

WaylandKeystrokeSynthesizer::WaylandKeystrokeSynthesizer(std::shared_ptr<ToplevelWatch> toplevels,
                                                         WaylandKeystrokeOptions options)
    : options_(options)
    , toplevels_(std::move(toplevels))
    , worker_(*this, TypingWorkerOptions {.enterWait = std::chrono::milliseconds(50),
                                          .stopWait = options.compositorWait,
                                          .idlePoll = std::chrono::milliseconds(100),
                                          .reportStoppedRun = true})
{
    if (options_.xDisplay.empty() && std::getenv("DISPLAY") != nullptr)
        options_.xDisplay = std::getenv("DISPLAY");
    if (toplevels_ == nullptr || !toplevels_->Available()) {
        unavailable_ = TypingAvailability::UnsupportedSession;
        return;
    }
    selections_ = OpenDataControlSelections();
    worker_.Start();
    if (!worker_.WaitStarted(options_.compositorWait * 2) || !usable_)
        unavailable_ = TypingAvailability::UnsupportedSession;
}

WaylandKeystrokeSynthesizer::~WaylandKeystrokeSynthesizer() = default;

bool WaylandKeystrokeSynthesizer::FocusIsOutside(const QList<WId>& ownWindows)
{
    if (unavailable_ != TypingAvailability::Available)
        return false;
    {
        // The worker checks again just before it types, against these windows.
        std::lock_guard lock(mutex_);
        ownTitles_ = ToplevelWatch::TitlesOf(ownWindows);
    }
    return toplevels_->FocusIsOutside(ownWindows);
}

bool WaylandKeystrokeSynthesizer::TypeText(const QString& text)
{
    std::vector<Keysym> syms;
    const QList<uint> codePoints = text.toUcs4();
    syms.reserve(static_cast<std::size_t>(codePoints.size()));
    for (const uint c : codePoints) {
        const std::optional<Keysym> sym = KeysymForCharacter(static_cast<char32_t>(c));
        if (!sym)
            return false;
        syms.push_back(*sym);
    }
    if (selections_ != nullptr && options_.pasteWholeTexts && !syms.empty())
        return Queue({WaylandJob {std::move(syms), text, ClipboardToRestore(*selections_)}});
    const auto first = std::find_if(codePoints.begin(), codePoints.end(), BeyondUtf16Unit);
    if (first == codePoints.end() || selections_ == nullptr)
        return Queue({WaylandJob {std::move(syms), std::nullopt, {}}});
    // One paste per text, from its first to its last character beyond U+FFFF.
    const auto last = std::find_if(codePoints.rbegin(), codePoints.rend(), BeyondUtf16Unit).base();
    const auto from = static_cast<std::size_t>(first - codePoints.begin());
    const auto to = static_cast<std::size_t>(last - codePoints.begin());
    auto part = [&](std::size_t begin, std::size_t end) {
        return std::vector<Keysym>(syms.begin() + static_cast<std::ptrdiff_t>(begin),
                                   syms.begin() + static_cast<std::ptrdiff_t>(end));
    };
    std::vector<WaylandJob> jobs;
    if (from > 0)
        jobs.push_back({part(0, from), std::nullopt, {}});
    jobs.push_back({part(from, to), QString::fromUcs4(reinterpret_cast<const char32_t*>(codePoints.constData()) + from,
                                                       static_cast<qsizetype>(to - from)),
                    ClipboardToRestore(*selections_)});
    if (to < syms.size())
        jobs.push_back({part(to, syms.size()), std::nullopt, {}});
    return Queue(std::move(jobs));
}

bool WaylandKeystrokeSynthesizer::PressEnter() { return Queue({WaylandJob {{KeysymReturn}, std::nullopt, {}}}); }

std::optional<QString> WaylandKeystrokeSynthesizer::HeldClipboardText()
{
    return selections_ != nullptr ? selections_->HeldText() : std::nullopt;
}

bool WaylandKeystrokeSynthesizer::Queue(std::vector<WaylandJob> jobs)
{
    if (unavailable_ != TypingAvailability::Available)
        return false;
    // A text's parts are queued at once: no batch takes half of them.
    worker_.QueueAll(std::move(jobs));
    return true;
}

bool WaylandKeystrokeSynthesizer::IsEnter(const WaylandJob& job) const { return wayland::IsEnter(job); }

long long WaylandKeystrokeSynthesizer::Characters(const WaylandJob& job) const
{
    return IsEnter(job) ? 0 : static_cast<long long>(job.keys.size());
}

bool WaylandKeystrokeSynthesizer::Start()
{
    connection_ = WaylandConnection::Open();
    xwayland_ = std::make_unique<XWaylandKeys>(options_.xDisplay);
    const bool usable = connection_ != nullptr && connection_->Seat() != nullptr
        && connection_->VirtualKeyboards() != nullptr && connection_->Toplevels().Available();
    if (usable)
        connection_->FollowSeatKeymap();
    usable_ = usable;
    return usable;
}

bool WaylandKeystrokeSynthesizer::EndsPass(const TypingReport& report) const
{
    return report.problem != TypingEnd::Completed && report.problem != TypingEnd::KeymapNotRestored;
}

void WaylandKeystrokeSynthesizer::Finish()
{
    connection_.reset();
    xwayland_.reset();
}

void WaylandKeystrokeSynthesizer::ReconnectIfClosed()
{
    if (connection_ != nullptr && connection_->Healthy())
        return;
    connection_ = WaylandConnection::Open();
    if (connection_ != nullptr)
        connection_->FollowSeatKeymap();
    openPass_.reset(); // its windows are known by new numbers: none matches
}

TypingReport WaylandKeystrokeSynthesizer::TypeBatch(const Jobs& jobs)
{
    ReconnectIfClosed();
    TypingReport session;
    const auto leftOut = [&](TypingEnd problem) {
        session.problem = problem;
        for (const WaylandJob& job : jobs)
            session.queuedCharacters += Characters(job);
    };
    if (jobs.empty()) {
        // A stop took what was queued.
    } else if (!typingLock_.Take(options_.turnWait, worker_.AbortFlag())) {
        leftOut(worker_.Aborted() ? TypingEnd::Interrupted : TypingEnd::TurnNotGiven);
    } else if (connection_ != nullptr && connection_->VirtualKeyboards() != nullptr && connection_->Seat() != nullptr) {
        session = TypeSession(jobs);
    } else {
        leftOut(TypingEnd::KeymapNotAdapted);
    }
    typingLock_.Release();
    // Whether this batch leaves a pass without its Enter.
    const bool passLeftOpen = !jobs.empty() && !IsEnter(jobs.back());
    if (EndsPass(session) || !passLeftOpen)
        openPass_.reset();
    return session;
}

std::optional<std::uint64_t> WaylandKeystrokeSynthesizer::SessionTarget(const QStringList& ownTitles,
                                                                        TypingEnd& problem)
{
    const Toplevel* target = connection_->Toplevels().Active();
    if (target == nullptr || ownTitles.contains(QString::fromStdString(target->title))
        || (openPass_ && target->id != *openPass_)) {
        problem = TypingEnd::FocusMoved;
        return std::nullopt;
    }
    openPass_ = target->id;
    return target->id;
}

TypingReport WaylandKeystrokeSynthesizer::TypeSession(const Jobs& jobs)
{
    TypingReport report;
    for (const WaylandJob& job : jobs)
        report.queuedCharacters += Characters(job);
    if (std::all_of(jobs.begin(), jobs.end(), [](const WaylandJob& job) { return job.keys.empty(); }))
        return report;
    if (!connection_->Healthy() || !connection_->Roundtrip(options_.compositorWait)) {
        report.problem = TypingEnd::KeymapNotAdapted;
        return report;
    }
    QStringList ownTitles;
    {
        std::lock_guard lock(mutex_);
        ownTitles = ownTitles_;
    }
    const std::optional<std::uint64_t> target = SessionTarget(ownTitles, report.problem);
    if (!target)
        return report;
    // The seat's keymap as it is now, to be put back afterwards.
    const std::string userKeymap = connection_->UserKeymap();
    // Keys for an X window pass through XWayland, which must have handled
    // them all before the keymap changes again.
    const bool throughXWayland = xwayland_->HasFocus();
    zwp_virtual_keyboard_v1* keyboard = connection_->TypingKeyboard();
    if (keyboard == nullptr) {
        report.problem = TypingEnd::KeymapNotAdapted;
        return report;
    }
    Session session(*this, keyboard, *target, ownTitles, throughXWayland);
    const bool pasting = selections_ != nullptr && !throughXWayland && notPasting_.count(*target) == 0;
    TypingEnd failure = TypingEnd::Completed;
    for (const Stretch& stretch : Stretches(jobs, pasting)) {
        failure = stretch.paste != nullptr ? session.Paste(*stretch.paste) : session.Type(stretch.keys);
        if (failure != TypingEnd::Completed)
            break;
    }
    session.PutClipboardBack();
    report.problem = session.PutKeymapBack(userKeymap, failure);
    report.typedCharacters = session.TypedCharacters();
    return report;
}

std::vector<WaylandKeystrokeSynthesizer::Stretch> WaylandKeystrokeSynthesizer::Stretches(const Jobs& jobs, bool pasting)
{
    std::vector<Stretch> stretches;
    for (const WaylandJob& job : jobs) {
        if (job.pasted && pasting)
            stretches.push_back({job.keys, &job});
        else if (!stretches.empty() && stretches.back().paste == nullptr)
            stretches.back().keys.insert(stretches.back().keys.end(), job.keys.begin(), job.keys.end());
        else
            stretches.push_back({job.keys, nullptr});
    }
    return stretches;
}

} // namespace glypher::shell::wayland
