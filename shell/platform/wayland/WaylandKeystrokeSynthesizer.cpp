#include "platform/wayland/WaylandKeystrokeSynthesizer.hpp"

#include <sys/mman.h>
#include <unistd.h>
#include <wayland-client.h>

#include <QMetaObject>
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

bool IsEnter(const std::vector<Keysym>& job) { return job == std::vector<Keysym> {KeysymReturn}; }

long long CharacterCount(const std::vector<std::vector<Keysym>>& jobs)
{
    long long count = 0;
    for (const auto& job : jobs)
        if (!IsEnter(job))
            count += static_cast<long long>(job.size());
    return count;
}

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

WaylandKeystrokeSynthesizer::WaylandKeystrokeSynthesizer(std::shared_ptr<ToplevelWatch> toplevels,
                                                         WaylandKeystrokeOptions options)
    : options_(options)
    , toplevels_(std::move(toplevels))
{
    if (options_.xDisplay.empty() && std::getenv("DISPLAY") != nullptr)
        options_.xDisplay = std::getenv("DISPLAY");
    if (toplevels_ == nullptr || !toplevels_->Available()) {
        unavailable_ = TypingAvailability::UnsupportedSession;
        return;
    }
    worker_ = std::thread([this] { WorkerLoop(); });
    std::unique_lock lock(mutex_);
    if (!idleWake_.wait_for(lock, options_.compositorWait * 2, [this] { return started_; }))
        unavailable_ = TypingAvailability::UnsupportedSession;
}

WaylandKeystrokeSynthesizer::~WaylandKeystrokeSynthesizer()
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
}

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
    return Queue(std::move(syms));
}

bool WaylandKeystrokeSynthesizer::PressEnter() { return Queue({KeysymReturn}); }

void WaylandKeystrokeSynthesizer::SetIdleHandler(std::function<void(const TypingReport&)> handler)
{
    idleReports_.SetHandler(std::move(handler));
}

void WaylandKeystrokeSynthesizer::StopAndRestore()
{
    std::unique_lock lock(mutex_);
    jobs_.clear();
    abort_ = true;
    // The session under way stops after its current key and puts the keymap back.
    idleWake_.wait_for(lock, options_.compositorWait, [this] { return !busy_; });
    abort_ = false;
    dropToEnter_ = false; // everything was dropped already
}

bool WaylandKeystrokeSynthesizer::Queue(std::vector<Keysym> syms)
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


void WaylandKeystrokeSynthesizer::WorkerLoop()
{
    std::unique_ptr<WaylandConnection> connection = WaylandConnection::Open();
    XWaylandKeys xwayland(options_.xDisplay);
    const bool usable = connection != nullptr && connection->Seat() != nullptr
        && connection->VirtualKeyboards() != nullptr && connection->Toplevels().Available();
    if (usable)
        connection->FollowSeatKeymap();
    {
        std::lock_guard lock(mutex_);
        if (!usable)
            unavailable_ = TypingAvailability::UnsupportedSession;
        started_ = true;
    }
    idleWake_.notify_all();
    if (!usable)
        return;

    TypingReport pending; // what the sessions since the last idle report did
    // A pass (a text, then its Enter) may reach the worker in two sessions:
    // the window the first began in, which the rest must go to.
    std::optional<std::uint64_t> openPass;
    for (;;) {
        std::vector<std::vector<Keysym>> jobs;
        {
            std::unique_lock lock(mutex_);
            wake_.wait(lock, [this] { return stopping_ || !jobs_.empty(); });
            if (stopping_)
                break;
            // What is left of a pass that went wrong goes nowhere, its Enter
            // above all; the report of that pass has gone out already.
            while (dropToEnter_ && !jobs_.empty()) {
                dropToEnter_ = !IsEnter(jobs_.front());
                jobs_.pop_front();
            }
            busy_ = true;
            // A text and the Enter queued right after it go in one session,
            // so that no other glypher's comes between them.
            if (!jobs_.empty() && !IsEnter(jobs_.back()))
                wake_.wait_for(lock, std::chrono::milliseconds(50),
                               [this] { return stopping_ || jobs_.empty() || IsEnter(jobs_.back()); });
            // Everything queued by now goes out in one session.
            jobs.assign(std::make_move_iterator(jobs_.begin()), std::make_move_iterator(jobs_.end()));
            jobs_.clear();
        }
        // A connection the compositor closed (after a protocol error) is opened anew.
        if (connection == nullptr || !connection->Healthy()) {
            connection = WaylandConnection::Open();
            if (connection != nullptr)
                connection->FollowSeatKeymap();
            openPass.reset(); // its windows are known by new numbers: none matches
        }
        TypingReport session;
        if (jobs.empty()) {
            // Only the rest of a failed pass was queued.
        } else if (!typingLock_.Take(options_.turnWait, abort_)) {
            session.problem = abort_ ? TypingEnd::Interrupted : TypingEnd::TurnNotGiven;
            session.queuedCharacters = CharacterCount(jobs);
        } else if (connection != nullptr && connection->VirtualKeyboards() != nullptr && connection->Seat() != nullptr) {
            session = TypeSession(*connection, xwayland, jobs, openPass);
        } else {
            session.problem = TypingEnd::KeymapNotAdapted;
            session.queuedCharacters = CharacterCount(jobs);
        }
        typingLock_.Release();
        // Whether this session leaves a pass without its Enter.
        const bool passLeftOpen = !jobs.empty() && !IsEnter(jobs.back());
        const bool failed
            = session.problem != TypingEnd::Completed && session.problem != TypingEnd::KeymapNotRestored;
        if (failed || !passLeftOpen)
            openPass.reset();
        if (pending.problem == TypingEnd::Completed)
            pending.problem = session.problem;
        pending.typedCharacters += session.typedCharacters;
        pending.queuedCharacters += session.queuedCharacters;
        bool idle = false;
        {
            std::lock_guard lock(mutex_);
            if (failed) {
                // Nothing more of this run is typed: not into the window that
                // has the focus now, which the user did not mean.
                for (const auto& job : jobs_)
                    pending.queuedCharacters += CharacterCount({job});
                dropToEnter_ = jobs_.empty() ? passLeftOpen : !IsEnter(jobs_.back());
                jobs_.clear();
            }
            busy_ = false;
            idle = jobs_.empty() && !stopping_;
        }
        idleWake_.notify_all();
        if (idle && !jobs.empty()) {
            idleReports_.Post(pending);
            pending = {};
        }
    }
}

TypingReport WaylandKeystrokeSynthesizer::TypeSession(WaylandConnection& connection, XWaylandKeys& xwayland,
                                                      const std::vector<std::vector<Keysym>>& jobs,
                                                      std::optional<std::uint64_t>& openPass)
{
    TypingReport report;
    report.queuedCharacters = CharacterCount(jobs);
    std::vector<Keysym> syms;
    for (const auto& job : jobs)
        syms.insert(syms.end(), job.begin(), job.end());
    if (syms.empty())
        return report;
    const auto wait = options_.compositorWait;
    if (!connection.Healthy() || !connection.Roundtrip(wait)) {
        report.problem = TypingEnd::KeymapNotAdapted;
        return report;
    }

    // The window that has the focus now gets every key, or the typing stops.
    QStringList ownTitles;
    {
        std::lock_guard lock(mutex_);
        ownTitles = ownTitles_;
    }
    const Toplevel* target = connection.Toplevels().Active();
    if (target == nullptr || ownTitles.contains(QString::fromStdString(target->title))
        || (openPass && target->id != *openPass)) {
        report.problem = TypingEnd::FocusMoved;
        return report;
    }
    const std::uint64_t targetId = target->id;
    openPass = targetId;
    auto focusStayed = [&] {
        const Toplevel* active = connection.Toplevels().Active();
        return active != nullptr && active->id == targetId;
    };
    // While the focus rests on a window titled as ours (another glypher's,
    // whose Injecter was clicked and hands the focus back at once: the
    // compositor shows nothing that tells it from our own) or on none while
    // the target is still there, the keys wait, and go on once the target is active again. Elsewhere: stopped.
    auto focusHeld = [&]() -> TypingEnd {
        const auto waitingSince = std::chrono::steady_clock::now();
        while (!focusStayed()) {
            const Toplevel* active = connection.Toplevels().Active();
            const bool targetOpen = connection.Toplevels().LastActive([&](const Toplevel& toplevel) {
                return toplevel.id != targetId;
            }) != nullptr;
            const bool ours = active == nullptr ? targetOpen : ownTitles.contains(QString::fromStdString(active->title));
            if (!ours || std::chrono::steady_clock::now() - waitingSince >= options_.otherInstanceWait)
                return TypingEnd::FocusMoved;
            if (abort_)
                return TypingEnd::Interrupted;
            std::this_thread::sleep_for(std::chrono::milliseconds(10));
            if (!connection.Roundtrip(wait))
                return TypingEnd::KeymapNotAdapted;
        }
        return TypingEnd::Completed;
    };
    // The seat's keymap as it is now, to be put back afterwards.
    const std::string userKeymap = connection.UserKeymap();

    // Keys for an X window pass through XWayland, which must have handled
    // them all before the keymap changes again.
    const bool throughXWayland = xwayland.HasFocus();
    zwp_virtual_keyboard_v1* keyboard = connection.TypingKeyboard();
    if (keyboard == nullptr) {
        report.problem = TypingEnd::KeymapNotAdapted;
        return report;
    }
    auto key = [&](std::uint32_t code, std::uint32_t state) { zwp_virtual_keyboard_v1_key(keyboard, Now(), code, state); };
    // The marker key typed after the keys shows once XWayland has handled them.
    const auto marker = static_cast<std::uint8_t>(MarkerKey + 8);
    auto xwaylandKeepsUp = [&] {
        key(MarkerKey, KeyPressed);
        const bool handled = connection.Roundtrip(wait) && xwayland.WaitForKey(marker, true, wait);
        key(MarkerKey, KeyReleased);
        return handled;
    };
    // Before any keymap change after keys: XWayland has handled them, and its client read them.
    auto letXWaylandCatchUp = [&] {
        if (!throughXWayland)
            return;
        xwaylandKeepsUp();
        connection.Roundtrip(wait);
        xwayland.WaitForKey(marker, false, wait);
        SleepFor(options_.xwaylandSettle);
    };

    TypingEnd failure = TypingEnd::Completed;
    std::size_t typed = 0; // keys typed, in the order of syms
    std::size_t sinceRoundtrip = 0;
    // The keys go out no faster than the pace, after a first burst.
    const auto paceStart = std::chrono::steady_clock::now();
    auto keepPace = [&] {
        const auto burst = static_cast<std::size_t>(std::max(options_.burstKeys, 0));
        if (options_.keysPerSecond <= 0 || typed <= burst)
            return;
        const std::chrono::duration<double> due(static_cast<double>(typed - burst) / options_.keysPerSecond);
        std::this_thread::sleep_until(paceStart + std::chrono::duration_cast<std::chrono::steady_clock::duration>(due));
    };
    std::size_t begin = 0;
    for (const std::size_t end : SplitIntoKeymapRuns(syms)) {
        const std::vector<Keysym> run(syms.begin() + static_cast<std::ptrdiff_t>(begin),
                                      syms.begin() + static_cast<std::ptrdiff_t>(end));
        if (begin != 0)
            letXWaylandCatchUp();
        begin = end;
        const TextKeymap keymap = BuildTextKeymap(run);
        if (!UploadKeymap(keyboard, keymap.text) || !connection.Roundtrip(wait)) {
            failure = TypingEnd::KeymapNotAdapted;
            break;
        }
        for (const Keysym sym : run) {
            if (abort_) {
                failure = TypingEnd::Interrupted;
                break;
            }
            // Checked before every Enter too: an Enter into another window
            // would send a line the user never meant for it.
            const bool check
                = sym == KeysymReturn || sinceRoundtrip >= static_cast<std::size_t>(options_.keysPerRoundtrip);
            if (check) {
                sinceRoundtrip = 0;
                keepPace();
                if (!connection.Roundtrip(wait)) {
                    failure = TypingEnd::KeymapNotAdapted;
                    break;
                }
                failure = focusHeld();
                if (failure != TypingEnd::Completed)
                    break;
                // XWayland must not fall behind either: the compositor closes
                // the connection of a client whose events pile up unread, and
                // every X window goes with it.
                if (throughXWayland && !xwaylandKeepsUp()) {
                    failure = TypingEnd::KeymapNotAdapted;
                    break;
                }
            }
            const std::uint32_t code = keymap.keys.at(sym);
            key(code, KeyPressed);
            key(code, KeyReleased);
            if (!connection.Flush(wait)) {
                failure = TypingEnd::KeymapNotAdapted;
                break;
            }
            ++typed;
            ++sinceRoundtrip;
        }
        if (failure != TypingEnd::Completed)
            break;
    }

    // The seat's keymap goes back whatever happened, once the last keys are
    // read: not in the same batch as them.
    if (connection.Healthy()) {
        connection.Roundtrip(wait);
        letXWaylandCatchUp();
        if (!throughXWayland && typed > 0) {
            // Unless more is queued (a pass's Enter, come a moment after its
            // text), whose session uploads a keymap of ours again at once.
            std::unique_lock lock(mutex_);
            wake_.wait_for(lock, options_.waylandSettle, [this] { return !jobs_.empty() || stopping_; });
        }
        bool restored = true;
        if (!userKeymap.empty()) {
            restored = UploadKeymap(keyboard, userKeymap) && connection.Roundtrip(wait);
        } else {
            // The seat had no keymap of its own to go back to: none of ours stays.
            connection.DropTypingKeyboard();
            restored = connection.Roundtrip(wait);
        }
        if (!restored && failure == TypingEnd::Completed)
            failure = TypingEnd::KeymapNotRestored;
    } else {
        if (failure == TypingEnd::Completed)
            failure = TypingEnd::KeymapNotRestored;
    }
    const auto typedEnd = syms.begin() + static_cast<std::ptrdiff_t>(std::min(typed, syms.size()));
    report.typedCharacters
        = static_cast<long long>(std::count_if(syms.begin(), typedEnd, [](Keysym sym) { return sym != KeysymReturn; }));
    report.problem = failure;
    return report;
}

} // namespace glypher::shell::wayland
