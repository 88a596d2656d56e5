#include "platform/remotedesktop/RemoteDesktopKeystrokeSynthesizer.hpp"

#include <QClipboard>
#include <QFile>
#include <QGuiApplication>
#include <QRegularExpression>
#include <QMetaObject>
#include <QWindow>
#include <cstdio>
#include <cstdlib>
#include <iterator>
#include <utility>

#include "platform/remotedesktop/KWinActiveWindow.hpp"
#include "platform/remotedesktop/LayoutKeys.hpp"
#include "platform/remotedesktop/KWinLocks.hpp"
#include "platform/helpers/KeyboardGuardLink.hpp"
#include "platform/remotedesktop/QtSelections.hpp"
#include "platform/remotedesktop/RemoteKeyboard.hpp"
#include "platform/remotedesktop/XFocus.hpp"
#include "platform/wayland/TextKeymap.hpp"
#include "platform/wayland/WaylandConnection.hpp"

namespace glypher::shell::remotedesktop {

namespace {

constexpr std::chrono::milliseconds CompositorWait {2000};
// How long KWin may take, when a text begins, to show another program's window active.
constexpr std::chrono::milliseconds FocusSettle {300};

// GLYPHER_TYPIST_TRACE=1: what each paste waited for, on stderr (for measuring).
bool Trace()
{
    static const bool trace = qEnvironmentVariableIntValue("GLYPHER_TYPIST_TRACE") != 0;
    return trace;
}

long long CharacterCount(const QString& text) { return static_cast<long long>(text.toUcs4().size()); }

bool IsControl(uint c) { return c < 0x20 || (c >= 0x7f && c < 0xa0); }

} // namespace

RemoteDesktopKeystrokeSynthesizer::RemoteDesktopKeystrokeSynthesizer(RemoteDesktopOptions options)
    : options_(options)
{
    // Where the compositor lets a client without the focus set the
    // selections; elsewhere the tool's own (X) selections, which mutter
    // hands on to every window.
    selections_ = OpenDataControlSelections();
    if (selections_ == nullptr)
        selections_ = std::make_unique<QtSelections>(options_.selectionTaken);
    toolOnX_ = QGuiApplication::platformName() == QLatin1String("xcb");
    // Any of our windows taking the focus back means the user came back to the tool.
    auto follow = [this](QWindow* window) { ownWindowActive_ = window != nullptr; };
    follow(QGuiApplication::focusWindow());
    QObject::connect(qGuiApp, &QGuiApplication::focusWindowChanged, idleReports_.Context(), follow);
    worker_ = std::thread([this] { WorkerLoop(); });
}

RemoteDesktopKeystrokeSynthesizer::~RemoteDesktopKeystrokeSynthesizer()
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

TypingAvailability RemoteDesktopKeystrokeSynthesizer::Availability()
{
    std::lock_guard lock(mutex_);
    return AvailabilityAfter(refused_);
}

std::string RemoteDesktopKeystrokeSynthesizer::ServiceName()
{
    std::lock_guard lock(mutex_);
    return serviceName_;
}

bool RemoteDesktopKeystrokeSynthesizer::FocusIsOutside(const QList<WId>& ownWindows)
{
    // The desktop tells no client which other window is active: what we know
    // is that none of ours has the keyboard any more.
    {
        // The worker tells another glypher's windows by these titles.
        QStringList titles;
        for (const QWindow* window : QGuiApplication::topLevelWindows())
            if (ownWindows.contains(window->winId()))
                titles.append(window->title());
        std::lock_guard lock(mutex_);
        ownTitles_ = titles;
    }
    const QWindow* focus = QGuiApplication::focusWindow();
    if (focus == nullptr)
        return true;
    for (const QWindow* window = focus; window != nullptr; window = window->parent())
        if (ownWindows.contains(window->winId()))
            return false;
    for (const QWindow* window : QGuiApplication::topLevelWindows())
        if (window->isActive() && ownWindows.contains(window->winId()))
            return false;
    return true;
}

bool RemoteDesktopKeystrokeSynthesizer::TypeText(const QString& text)
{
    bool typeable = true;
    for (const uint c : text.toUcs4())
        if (IsControl(c) || c > 0x10ffff || (c >= 0xd800 && c < 0xe000))
            typeable = false;
    std::lock_guard lock(mutex_);
    if (refused_ != TypingEnd::Completed)
        return false;
    if (!typeable) {
        // A text refused whole leaves out only itself: the Enter asked for
        // next still follows, as with every typist, into the window that has
        // the focus now. An empty text in its place marks that window.
        jobs_.push_back({false, QString(), QString()});
        wake_.notify_one();
        return false;
    }
    // What the clipboard holds now (the tool's result) goes back on it after
    // a paste: the text put back last if nothing replaced it since (on KWin
    // the X clipboard no longer shows it once the focus left X windows),
    // otherwise what the clipboard shows this process.
    const QClipboard* clipboard = QGuiApplication::clipboard();
    std::optional<QString> before = selections_->HeldText();
    if (!before)
        before = clipboard != nullptr ? clipboard->text() : QString();
    jobs_.push_back({false, text, *before});
    wake_.notify_one();
    return true;
}

bool RemoteDesktopKeystrokeSynthesizer::PressEnter()
{
    std::lock_guard lock(mutex_);
    if (refused_ != TypingEnd::Completed)
        return false;
    jobs_.push_back({true, {}, {}});
    wake_.notify_one();
    return true;
}

void RemoteDesktopKeystrokeSynthesizer::SetIdleHandler(std::function<void(const TypingReport&)> handler)
{
    idleReports_.SetHandler(std::move(handler));
}

void RemoteDesktopKeystrokeSynthesizer::StopAndRestore()
{
    std::unique_lock lock(mutex_);
    jobs_.clear();
    abort_ = true;
    // The run under way stops after its current key and releases its keys.
    // The clipboard is put back by the worker through this thread's event
    // loop, which waits here: it goes back once the loop runs again.
    idleWake_.wait_for(lock, CompositorWait, [this] { return !busy_; });
    abort_ = false;
}

std::optional<QString> RemoteDesktopKeystrokeSynthesizer::HeldClipboardText()
{
    return selections_ != nullptr ? selections_->HeldText() : std::nullopt;
}


TypingEnd RemoteDesktopKeystrokeSynthesizer::OpenSession()
{
    static std::atomic<int> connections {0};
    const QString name = QStringLiteral("glypher-keyboard-%1").arg(++connections);
    OpenedKeyboard opened;
    if (options_.service != KeyboardService::Mutter)
        opened = OpenPortalKeyboard(name, restoreToken_, options_.consentWait);
    // The user was asked: no service that asks nobody stands in for the portal.
    const bool refused = opened.outcome == SessionOutcome::Refused || opened.outcome == SessionOutcome::Unanswered;
    if (options_.service == KeyboardService::Mutter
        || (options_.service == KeyboardService::Automatic && opened.outcome != SessionOutcome::Opened && !refused)) {
        OpenedKeyboard mutter = OpenMutterKeyboard(name + QStringLiteral("-mutter"));
        if (mutter.outcome != SessionOutcome::NoService || options_.service == KeyboardService::Mutter)
            opened = std::move(mutter);
    }
    TypingEnd problem = TypingEnd::Completed;
    switch (opened.outcome) {
    case SessionOutcome::Opened:
        break;
    case SessionOutcome::NoService:
        problem = TypingEnd::NoRemoteDesktop;
        break;
    case SessionOutcome::Refused:
        problem = TypingEnd::ConsentRefused;
        break;
    case SessionOutcome::Unanswered:
        problem = TypingEnd::ConsentUnanswered;
        break;
    case SessionOutcome::Failed:
        problem = TypingEnd::RemoteDesktopFailed;
        break;
    }
    std::lock_guard lock(mutex_);
    if (problem == TypingEnd::NoRemoteDesktop || problem == TypingEnd::ConsentRefused)
        refused_ = problem;
    if (opened.keyboard == nullptr)
        return problem;
    keyboard_ = std::move(opened.keyboard);
    serviceName_ = keyboard_->Name();
    // KDE's portal keeps the keys of a session whose process died mid-key:
    // a guard of our own lets go of them then. (GNOME's lets go itself, and
    // would ask the user again for the guard's session.)
    const bool kde = qEnvironmentVariable("XDG_CURRENT_DESKTOP").contains(QLatin1String("KDE"), Qt::CaseInsensitive);
    if (serviceName_ == "portal" && kde && !options_.guardProgram.isEmpty())
        guard_ = KeyboardGuardLink::Start(QFile::encodeName(options_.guardProgram).toStdString(), {});
    return problem;
}

void RemoteDesktopKeystrokeSynthesizer::ReleaseEveryKey()
{
    // A typist killed mid-key leaves that key down on KDE's portal (its
    // session ends, the key stays pressed): the next press of it would be
    // lost, a Shift would stay held for the user. Every key of the main
    // block and the modifiers are let go of, once per process, while the
    // window is still handing the focus back. (A guard does the same once
    // a typist of ours has died.)
    ReleaseMainBlock(*keyboard_, [this] { return abort_.load(); });
}

KeyboardLocks RemoteDesktopKeystrokeSynthesizer::LocksNow()
{
    // XWayland keeps the state it was last told while one of its windows
    // had the focus: the tool's own, as Injecter was clicked.
    if (toolOnX_) {
        XFocus x;
        if (const std::optional<KeyboardLocks> locks = x.Locks())
            return *locks;
        return {};
    }
    return ReadKWinLocks(CompositorWait).value_or(KeyboardLocks {});
}

void RemoteDesktopKeystrokeSynthesizer::WorkerLoop()
{
    // The session is opened as soon as the tool means to type: the desktop
    // may ask the user meanwhile, and the keys are let go of.
    {
        std::lock_guard lock(mutex_);
        busy_ = true;
    }
    // What went wrong is told when there is text to type.
    const TypingEnd opening = OpenSession();
    if (keyboard_ != nullptr && !options_.keysymsOnly)
        ReleaseEveryKey();
    // The texts that waited for the desktop's answer get that answer: a
    // dialog left unanswered is not followed by a second one for them.
    bool answerGiven = false;
    {
        std::lock_guard lock(mutex_);
        busy_ = false;
        answerGiven = keyboard_ == nullptr && !jobs_.empty();
    }
    idleWake_.notify_all();
    TypingReport pending;
    for (;;) {
        std::vector<Job> jobs;
        {
            std::unique_lock lock(mutex_);
            wake_.wait(lock, [this] { return stopping_ || !jobs_.empty(); });
            if (stopping_)
                break;
            busy_ = true;
            // A text and the Enter queued right after it go in one run, so
            // that no other glypher's comes between them.
            if (!jobs_.empty() && !jobs_.back().enter)
                wake_.wait_for(lock, std::chrono::milliseconds(50),
                               [this] { return stopping_ || jobs_.empty() || jobs_.back().enter; });
            jobs.assign(std::make_move_iterator(jobs_.begin()), std::make_move_iterator(jobs_.end()));
            jobs_.clear();
        }
        TypingReport session;
        if (std::exchange(answerGiven, false)) {
            session.problem = opening;
            for (const Job& job : jobs)
                session.queuedCharacters += job.enter ? 0 : CharacterCount(job.text);
            textCutShort_ = true; // no Enter either
        } else if (!typingLock_.Take(options_.turnWait, abort_)) {
            session.problem = abort_ ? TypingEnd::Interrupted : TypingEnd::TurnNotGiven;
            for (const Job& job : jobs)
                session.queuedCharacters += job.enter ? 0 : CharacterCount(job.text);
            textCutShort_ = true; // no Enter either
        } else {
            session = TypeJobs(jobs);
            typingLock_.Release();
        }
        if (pending.problem == TypingEnd::Completed)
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
            idleReports_.Post(pending);
            pending = {};
        }
    }
    keyboard_.reset(); // the session ends on this thread, with its connection
    if (guard_ != nullptr)
        guard_->Done(); // every key went up: nothing for the guard to do
    activeWindows_.reset();
}

TypingReport RemoteDesktopKeystrokeSynthesizer::TypeJobs(const std::vector<Job>& jobs)
{
    TypingReport report;
    for (const Job& job : jobs)
        report.queuedCharacters += job.enter ? 0 : CharacterCount(job.text);

    // The session, opened once; a refusal is final for this process.
    if (keyboard_ == nullptr) {
        TypingEnd known = TypingEnd::Completed;
        {
            std::lock_guard lock(mutex_);
            known = refused_;
        }
        // A desktop that said no is not asked again.
        report.problem = known != TypingEnd::Completed ? known : OpenSession();
        if (keyboard_ == nullptr) {
            textCutShort_ = true;
            return report;
        }
    }

    // The layout the compositor gives its clients now.
    std::unique_ptr<LayoutKeys> layout;
    if (!options_.keysymsOnly) {
        if (std::unique_ptr<wayland::WaylandConnection> connection = wayland::WaylandConnection::Open()) {
            connection->FollowSeatKeymap();
            connection->Roundtrip(CompositorWait);
            connection->Roundtrip(CompositorWait);
            if (!connection->UserKeymap().empty())
                layout = LayoutKeys::FromKeymapText(connection->UserKeymap(), LocksNow());
        }
    }

    XFocus xFocus;
    // On KWin, the active window, Wayland or X: seen where KWin shows this
    // program its window list (elsewhere, as on mutter, only X focus
    // changes and our own windows are seen).
    if (activeWindows_ == nullptr || !activeWindows_->Healthy())
        activeWindows_ = KWinActiveWindow::Open(CompositorWait);
    // The window the text went to: an Enter queued after its text may come
    // in a run of its own.
    if (!jobs.empty() && !jobs.front().enter) {
        xTarget_ = xFocus.Now();
        // Not followed when no other program's window is active by then.
        activeTarget_ = activeWindows_ != nullptr
            ? activeWindows_->NowElsewhere(static_cast<std::uint32_t>(QCoreApplication::applicationPid()), FocusSettle)
            : std::nullopt;
    }
    const std::uint64_t xTarget = xTarget_;
    auto activeStayed = [&] {
        if (!activeTarget_)
            return true;
        const auto t0 = std::chrono::steady_clock::now();
        // No answer from KWin: the keys could go anywhere.
        const bool stayed = activeWindows_ != nullptr && activeWindows_->Now(CompositorWait) == activeTarget_;
        if (Trace())
            std::fprintf(stderr, "glypher-typist: active window checked in %lld us\n",
                         static_cast<long long>(std::chrono::duration_cast<std::chrono::microseconds>(std::chrono::steady_clock::now() - t0).count()));
        return stayed;
    };
    auto focusStayed = [&] { return !ownWindowActive_ && xFocus.Now() == xTarget && activeStayed(); };
    QStringList ownTitles;
    {
        std::lock_guard lock(mutex_);
        ownTitles = ownTitles_;
    }
    // Another glypher's window: an X one by its class, or KWin's active
    // window of another process, titled as ours.
    auto onOtherGlypher = [&] {
        if (ownWindowActive_)
            return false;
        if (xFocus.OnOtherGlypher())
            return true;
        if (activeWindows_ == nullptr || !activeWindows_->Now(CompositorWait))
            return false;
        const KWinWindow* active = activeWindows_->Active();
        if (active == nullptr || active->pid == static_cast<std::uint32_t>(QCoreApplication::applicationPid()))
            return false;
        // KWin numbers the windows of one title: "Gl¥Ph€R <2>".
        static const QRegularExpression numbered(QStringLiteral(" <[0-9]+>$"));
        return ownTitles.contains(QString::fromStdString(active->title).remove(numbered));
    };
    // While another glypher's window has the focus (its Injecter was clicked,
    // and it hands the focus back at once) the keys wait, and go on once the
    // focus is back where it was. Anywhere else: stopped.
    auto focusHeld = [&]() -> TypingEnd {
        const auto waitingSince = std::chrono::steady_clock::now();
        while (!focusStayed()) {
            if (abort_)
                return TypingEnd::Interrupted;
            if (!onOtherGlypher() || std::chrono::steady_clock::now() - waitingSince >= options_.otherInstanceWait)
                return TypingEnd::FocusMoved;
            std::this_thread::sleep_for(std::chrono::milliseconds(20));
        }
        return TypingEnd::Completed;
    };

    RemoteKeyboard& keyboard = *keyboard_;
    TypingEnd failure = TypingEnd::Completed;
    auto chord = [&](const KeyChord& c) {
        const bool levelThree = c.levelThree && layout && layout->LevelThreeKey();
        std::vector<std::pair<std::uint32_t, bool>> events;
        if (c.shift)
            events.emplace_back(EvdevLeftShift, true);
        if (levelThree)
            events.emplace_back(*layout->LevelThreeKey(), true);
        events.emplace_back(c.key, true);
        events.emplace_back(c.key, false);
        if (levelThree)
            events.emplace_back(*layout->LevelThreeKey(), false);
        if (c.shift)
            events.emplace_back(EvdevLeftShift, false);
        if (keyboard.Keys(events))
            return true;
        // Whatever went out, nothing stays down.
        for (auto it = events.rbegin(); it != events.rend(); ++it)
            if (it->second)
                keyboard.Key(it->first, false);
        return false;
    };
    // A run the layout cannot type: offered on both selections, then pasted.
    const QString* kept = nullptr; // the clipboard's text before the first paste
    auto paste = [&](const QString& run, const QString& clipboardBefore) {
        if (kept == nullptr)
            kept = &clipboardBefore;
        const auto t0 = std::chrono::steady_clock::now();
        if (!selections_->Offer(run, CompositorWait))
            return false;
        if (options_.selectionSettle.count() > 0)
            std::this_thread::sleep_for(options_.selectionSettle);
        const long served = selections_->Served();
        const auto t1 = std::chrono::steady_clock::now();
        if (!chord({EvdevInsert, true, false}))
            return false;
        const bool servedNow = selections_->WaitServed(served, options_.pasteServed);
        if (Trace())
            std::fprintf(stderr, "glypher-typist: offered in %lld us, served %d after %lld us\n",
                         static_cast<long long>(std::chrono::duration_cast<std::chrono::microseconds>(t1 - t0).count()),
                         servedNow ? 1 : 0,
                         static_cast<long long>(std::chrono::duration_cast<std::chrono::microseconds>(std::chrono::steady_clock::now() - t1).count()));
        if (!servedNow)
            return false;
        if (options_.pasteSettle.count() > 0)
            std::this_thread::sleep_for(options_.pasteSettle);
        return true;
    };

    long long sinceCheck = 0;
    for (const Job& job : jobs) {
        if (failure != TypingEnd::Completed)
            break;
        if (abort_) {
            failure = TypingEnd::Interrupted;
            break;
        }
        if (job.enter) {
            // The Enter of a text that did not go out whole is not sent,
            // also when it comes in a later run.
            if (std::exchange(textCutShort_, false))
                continue;
            // An Enter into another window would send a line never meant for it.
            failure = focusHeld();
            if (failure != TypingEnd::Completed)
                break;
            if (!chord({EvdevEnter, false, false}))
                failure = TypingEnd::RemoteDesktopFailed;
            continue;
        }
        textCutShort_ = false;
        if (options_.keysymsOnly) {
            for (const uint c : job.text.toUcs4()) {
                if (abort_) {
                    failure = TypingEnd::Interrupted;
                    break;
                }
                const std::optional<wayland::Keysym> sym = wayland::KeysymForCharacter(static_cast<char32_t>(c));
                if (sym && !(keyboard.Keysym(*sym, true) && keyboard.Keysym(*sym, false))) {
                    failure = TypingEnd::RemoteDesktopFailed;
                    break;
                }
                ++report.typedCharacters;
            }
            continue;
        }
        const std::vector<TypingStep> steps = layout
            ? PlanText(*layout, job.text, options_.pasteMergeGap)
            : std::vector<TypingStep> {TypingStep {std::nullopt, job.text, CharacterCount(job.text)}};
        for (const TypingStep& step : steps) {
            if (abort_) {
                failure = TypingEnd::Interrupted;
                break;
            }
            if (step.chord ? ++sinceCheck >= options_.keysPerFocusCheck : true) {
                sinceCheck = 0;
                failure = focusHeld();
                if (failure != TypingEnd::Completed)
                    break;
            }
            if (step.chord) {
                if (!chord(*step.chord)) {
                    failure = TypingEnd::RemoteDesktopFailed;
                    break;
                }
            } else if (step.pasted.isEmpty()) {
                continue;
            } else if (!paste(step.pasted, job.clipboardBefore)) {
                failure = TypingEnd::PasteNotTaken;
                break;
            }
            report.typedCharacters += step.characters;
        }
    }
    // When the window closes, its thread waits in StopAndRestore: the
    // clipboard goes back once its event loop runs again.
    if (kept != nullptr && Trace())
        std::fprintf(stderr, "glypher-typist: clipboard put back (%lld characters)\n", CharacterCount(*kept));
    if (kept != nullptr)
        selections_->Restore(*kept, abort_ ? std::chrono::milliseconds(0) : CompositorWait);
    if (failure == TypingEnd::RemoteDesktopFailed) {
        // The session may have ended (the desktop closed it): a new one next time.
        keyboard_.reset();
    }
    // What was left of the text is dropped with its Enter.
    textCutShort_ = failure != TypingEnd::Completed;
    report.problem = failure;
    return report;
}

} // namespace glypher::shell::remotedesktop
