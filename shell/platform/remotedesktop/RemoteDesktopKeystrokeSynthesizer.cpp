#include "platform/remotedesktop/RemoteDesktopKeystrokeSynthesizer.hpp"

#include <QFile>
#include <QGuiApplication>
#include <QRegularExpression>
#include <QWindow>
#include <cstdio>
#include <thread>
#include <utility>

#include "platform/helpers/KeyboardGuardLink.hpp"
#include "platform/remotedesktop/KWinActiveWindow.hpp"
#include "platform/remotedesktop/KWinLocks.hpp"
#include "platform/remotedesktop/LayoutKeys.hpp"
#include "platform/remotedesktop/PastedRuns.hpp"
#include "platform/remotedesktop/QtSelections.hpp"
#include "platform/wayland/Selections.hpp"
#include "platform/remotedesktop/RemoteKeyboard.hpp"
#include "platform/remotedesktop/XFocus.hpp"
#include "platform/wayland/TextKeymap.hpp"
#include "platform/wayland/WaylandConnection.hpp"

namespace glypher::shell::remotedesktop {

namespace {

constexpr std::chrono::milliseconds CompositorWait {2000};
// How long KWin may take, when a text begins, to show another program's window active.
constexpr std::chrono::milliseconds FocusSettle {300};

long long CharacterCount(const QString& text) { return static_cast<long long>(text.toUcs4().size()); }

bool IsControl(uint c) { return c < 0x20 || (c >= 0x7f && c < 0xa0); }

std::uint32_t OurPid() { return static_cast<std::uint32_t>(QCoreApplication::applicationPid()); }

// One key with the Shift and AltGr it needs: every key down, then up in
// reverse order. Whatever went out, nothing stays down.
bool SendChord(RemoteKeyboard& keyboard, const LayoutKeys* layout, const KeyChord& chord)
{
    const bool levelThree = chord.levelThree && layout != nullptr && layout->LevelThreeKey();
    std::vector<std::pair<std::uint32_t, bool>> events;
    if (chord.shift)
        events.emplace_back(EvdevLeftShift, true);
    if (levelThree)
        events.emplace_back(*layout->LevelThreeKey(), true);
    events.emplace_back(chord.key, true);
    events.emplace_back(chord.key, false);
    if (levelThree)
        events.emplace_back(*layout->LevelThreeKey(), false);
    if (chord.shift)
        events.emplace_back(EvdevLeftShift, false);
    if (keyboard.Keys(events))
        return true;
    for (auto it = events.rbegin(); it != events.rend(); ++it)
        if (it->second)
            keyboard.Key(it->first, false);
    return false;
}

} // namespace

// One run of typing in the open session: its texts as keys of the layout and
// pasted runs, its Enters, each checked against the window the text began
// in. It opens no session and takes no turn.
class RemoteDesktopKeystrokeSynthesizer::Run {
public:
    Run(RemoteDesktopKeystrokeSynthesizer& typist, std::unique_ptr<LayoutKeys> layout, const Jobs& jobs);
    // Types the jobs, stopping at the first problem; `typed`: the characters that went.
    TypingEnd Type(const Jobs& jobs, long long& typed);
    // The clipboard as it was before the first paste.
    void End(bool aborted) { pastes_.PutClipboardBack(aborted ? std::chrono::milliseconds(0) : CompositorWait); }

private:
    TypingEnd TypeEnter();
    TypingEnd TypeKeysyms(const QString& text, long long& typed);
    TypingEnd TypeSteps(const Job& job, long long& typed);
    bool Chord(const KeyChord& chord) { return SendChord(keyboard_, layout_.get(), chord); }
    bool ActiveStayed();
    bool FocusStayed() { return !typist_.ownWindowActive_ && xFocus_.Now() == xTarget_ && ActiveStayed(); }
    bool OnOtherGlypher();
    TypingEnd FocusHeld();
    bool Aborted() const { return typist_.worker_.Aborted(); }

    RemoteDesktopKeystrokeSynthesizer& typist_;
    RemoteKeyboard& keyboard_;
    const std::unique_ptr<LayoutKeys> layout_;
    XFocus xFocus_;
    std::uint64_t xTarget_ = 0;
    QStringList ownTitles_;
    PastedRuns pastes_;
    long long sinceCheck_ = 0;
};

RemoteDesktopKeystrokeSynthesizer::Run::Run(RemoteDesktopKeystrokeSynthesizer& typist,
                                            std::unique_ptr<LayoutKeys> layout, const Jobs& jobs)
    : typist_(typist)
    , keyboard_(*typist.keyboard_)
    , layout_(std::move(layout))
    , pastes_(*typist.selections_,
              PasteTiming {CompositorWait, typist.options_.selectionSettle, typist.options_.pasteServed,
                           typist.options_.pasteSettle},
              [this] { return Chord({EvdevInsert, true, false}); })
{
    // On KWin, the active window, Wayland or X: seen where KWin shows this
    // program its window list (elsewhere, as on mutter, only X focus
    // changes and our own windows are seen).
    if (typist.activeWindows_ == nullptr || !typist.activeWindows_->Healthy())
        typist.activeWindows_ = KWinActiveWindow::Open(CompositorWait);
    // The window the text went to: an Enter queued after its text may come
    // in a run of its own.
    if (!jobs.empty() && !jobs.front().enter) {
        typist.xTarget_ = xFocus_.Now();
        // Not followed when no other program's window is active by then.
        typist.activeTarget_ = typist.activeWindows_ != nullptr
            ? typist.activeWindows_->NowElsewhere(OurPid(), FocusSettle)
            : std::nullopt;
    }
    xTarget_ = typist.xTarget_;
    std::lock_guard lock(typist.mutex_);
    ownTitles_ = typist.ownTitles_;
}

TypingEnd RemoteDesktopKeystrokeSynthesizer::Run::Type(const Jobs& jobs, long long& typed)
{
    for (const Job& job : jobs) {
        if (Aborted())
            return TypingEnd::Interrupted;
        TypingEnd problem = TypingEnd::Completed;
        if (job.enter) {
            // The Enter of a text that did not go out whole is not sent,
            // also when it comes in a later run.
            if (std::exchange(typist_.textCutShort_, false))
                continue;
            problem = TypeEnter();
        } else {
            typist_.textCutShort_ = false;
            problem = typist_.options_.keysymsOnly ? TypeKeysyms(job.text, typed) : TypeSteps(job, typed);
        }
        if (problem != TypingEnd::Completed)
            return problem;
    }
    return TypingEnd::Completed;
}

TypingEnd RemoteDesktopKeystrokeSynthesizer::Run::TypeEnter()
{
    // An Enter into another window would send a line never meant for it.
    if (const TypingEnd problem = FocusHeld(); problem != TypingEnd::Completed)
        return problem;
    return Chord({EvdevEnter, false, false}) ? TypingEnd::Completed : TypingEnd::RemoteDesktopFailed;
}

TypingEnd RemoteDesktopKeystrokeSynthesizer::Run::TypeKeysyms(const QString& text, long long& typed)
{
    for (const uint c : text.toUcs4()) {
        if (Aborted())
            return TypingEnd::Interrupted;
        const std::optional<wayland::Keysym> sym = wayland::KeysymForCharacter(static_cast<char32_t>(c));
        if (sym && !(keyboard_.Keysym(*sym, true) && keyboard_.Keysym(*sym, false)))
            return TypingEnd::RemoteDesktopFailed;
        ++typed;
    }
    return TypingEnd::Completed;
}

TypingEnd RemoteDesktopKeystrokeSynthesizer::Run::TypeSteps(const Job& job, long long& typed)
{
    const std::vector<TypingStep> steps = layout_
        ? PlanText(*layout_, job.text, typist_.options_.pasteMergeGap)
        : std::vector<TypingStep> {TypingStep {std::nullopt, job.text, CharacterCount(job.text)}};
    for (const TypingStep& step : steps) {
        if (Aborted())
            return TypingEnd::Interrupted;
        if (step.chord ? ++sinceCheck_ >= typist_.options_.keysPerFocusCheck : true) {
            sinceCheck_ = 0;
            if (const TypingEnd problem = FocusHeld(); problem != TypingEnd::Completed)
                return problem;
        }
        if (step.chord) {
            if (!Chord(*step.chord))
                return TypingEnd::RemoteDesktopFailed;
        } else if (step.pasted.isEmpty()) {
            continue;
        } else if (!pastes_.Paste(step.pasted, job.clipboardBefore)) {
            return TypingEnd::PasteNotTaken;
        }
        typed += step.characters;
    }
    return TypingEnd::Completed;
}

bool RemoteDesktopKeystrokeSynthesizer::Run::ActiveStayed()
{
    if (!typist_.activeTarget_)
        return true;
    const auto t0 = std::chrono::steady_clock::now();
    // No answer from KWin: the keys could go anywhere.
    KWinActiveWindow* windows = typist_.activeWindows_.get();
    const bool stayed = windows != nullptr && windows->Now(CompositorWait) == typist_.activeTarget_;
    if (TypistTrace())
        std::fprintf(stderr, "glypher-typist: active window checked in %lld us\n",
                     static_cast<long long>(std::chrono::duration_cast<std::chrono::microseconds>(
                                                std::chrono::steady_clock::now() - t0)
                                                .count()));
    return stayed;
}

// Another glypher's window: an X one by its class, or KWin's active window
// of another process, titled as ours.
bool RemoteDesktopKeystrokeSynthesizer::Run::OnOtherGlypher()
{
    if (typist_.ownWindowActive_)
        return false;
    if (xFocus_.OnOtherGlypher())
        return true;
    KWinActiveWindow* windows = typist_.activeWindows_.get();
    if (windows == nullptr || !windows->Now(CompositorWait))
        return false;
    const KWinWindow* active = windows->Active();
    if (active == nullptr || active->pid == OurPid())
        return false;
    // KWin numbers the windows of one title: "Gl¥Ph€R <2>".
    static const QRegularExpression numbered(QStringLiteral(" <[0-9]+>$"));
    return ownTitles_.contains(QString::fromStdString(active->title).remove(numbered));
}

// While another glypher's window has the focus (its Injecter was clicked,
// and it hands the focus back at once) the keys wait, and go on once the
// focus is back where it was. Anywhere else: stopped.
TypingEnd RemoteDesktopKeystrokeSynthesizer::Run::FocusHeld()
{
    const auto waitingSince = std::chrono::steady_clock::now();
    while (!FocusStayed()) {
        if (Aborted())
            return TypingEnd::Interrupted;
        if (!OnOtherGlypher() || std::chrono::steady_clock::now() - waitingSince >= typist_.options_.otherInstanceWait)
            return TypingEnd::FocusMoved;
        std::this_thread::sleep_for(std::chrono::milliseconds(20));
    }
    return TypingEnd::Completed;
}

RemoteDesktopKeystrokeSynthesizer::RemoteDesktopKeystrokeSynthesizer(RemoteDesktopOptions options)
    : options_(options)
    , worker_(*this, TypingWorkerOptions {.enterWait = std::chrono::milliseconds(50),
                                          .stopWait = CompositorWait,
                                          .idlePoll = std::chrono::milliseconds(100),
                                          .reportStoppedRun = true})
{
    // Where the compositor lets a client without the focus set the
    // selections; elsewhere the tool's own (X) selections, which mutter
    // hands on to every window.
    selections_ = wayland::OpenDataControlSelections();
    if (selections_ == nullptr)
        selections_ = std::make_unique<QtSelections>(options_.selectionTaken);
    toolOnX_ = QGuiApplication::platformName() == QLatin1String("xcb");
    // Any of our windows taking the focus back means the user came back to the tool.
    auto follow = [this](QWindow* window) { ownWindowActive_ = window != nullptr; };
    follow(QGuiApplication::focusWindow());
    QObject::connect(qGuiApp, &QGuiApplication::focusWindowChanged, worker_.Context(), follow);
    worker_.Start();
}

RemoteDesktopKeystrokeSynthesizer::~RemoteDesktopKeystrokeSynthesizer() = default;

TypingAvailability RemoteDesktopKeystrokeSynthesizer::Availability() { return AvailabilityAfter(Refusal()); }

TypingEnd RemoteDesktopKeystrokeSynthesizer::Refusal()
{
    std::lock_guard lock(mutex_);
    return refused_;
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
    if (Availability() != TypingAvailability::Available)
        return false;
    if (!typeable) {
        // A text refused whole leaves out only itself: the Enter asked for
        // next still follows, as with every typist, into the window that has
        // the focus now. An empty text in its place marks that window.
        worker_.Queue({false, QString(), QString()});
        return false;
    }
    // What the clipboard holds now (the tool's result) goes back on it after a paste.
    worker_.Queue({false, text, wayland::ClipboardToRestore(*selections_)});
    return true;
}

bool RemoteDesktopKeystrokeSynthesizer::PressEnter()
{
    if (Availability() != TypingAvailability::Available)
        return false;
    worker_.Queue({true, {}, {}});
    return true;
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
    ReleaseMainBlock(*keyboard_, [this] { return worker_.Aborted(); });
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

long long RemoteDesktopKeystrokeSynthesizer::Characters(const Job& job) const
{
    return job.enter ? 0 : CharacterCount(job.text);
}

bool RemoteDesktopKeystrokeSynthesizer::Start()
{
    // The session is opened as soon as the tool means to type: the desktop
    // may ask the user meanwhile, and the keys are let go of. What went
    // wrong is told when there is text to type.
    opening_ = OpenSession();
    if (keyboard_ != nullptr && !options_.keysymsOnly)
        ReleaseEveryKey();
    // The texts that waited for the desktop's answer get that answer: a
    // dialog left unanswered is not followed by a second one for them.
    answerGiven_ = keyboard_ == nullptr && worker_.HasQueued();
    return true;
}

TypingReport RemoteDesktopKeystrokeSynthesizer::TypeBatch(const Jobs& jobs)
{
    TypingReport report;
    const bool answered = std::exchange(answerGiven_, false);
    if (!answered && typingLock_.Take(options_.turnWait, worker_.AbortFlag())) {
        report = TypeJobs(jobs);
        typingLock_.Release();
        return report;
    }
    if (answered)
        report.problem = opening_;
    else
        report.problem = worker_.Aborted() ? TypingEnd::Interrupted : TypingEnd::TurnNotGiven;
    for (const Job& job : jobs)
        report.queuedCharacters += Characters(job);
    textCutShort_ = true; // no Enter either
    return report;
}

void RemoteDesktopKeystrokeSynthesizer::Finish()
{
    keyboard_.reset(); // the session ends on this thread, with its connection
    if (guard_ != nullptr)
        guard_->Done(); // every key went up: nothing for the guard to do
    activeWindows_.reset();
}

std::unique_ptr<LayoutKeys> RemoteDesktopKeystrokeSynthesizer::ReadLayout()
{
    if (options_.keysymsOnly)
        return nullptr;
    std::unique_ptr<wayland::WaylandConnection> connection = wayland::WaylandConnection::Open();
    if (connection == nullptr)
        return nullptr;
    connection->FollowSeatKeymap();
    connection->Roundtrip(CompositorWait);
    connection->Roundtrip(CompositorWait);
    if (connection->UserKeymap().empty())
        return nullptr;
    return LayoutKeys::FromKeymapText(connection->UserKeymap(), LocksNow());
}

TypingReport RemoteDesktopKeystrokeSynthesizer::TypeJobs(const Jobs& jobs)
{
    TypingReport report;
    for (const Job& job : jobs)
        report.queuedCharacters += Characters(job);
    // The session, opened once; a refusal is final for this process.
    if (keyboard_ == nullptr) {
        // A desktop that said no is not asked again.
        const TypingEnd known = Refusal();
        report.problem = known != TypingEnd::Completed ? known : OpenSession();
        if (keyboard_ == nullptr) {
            textCutShort_ = true;
            return report;
        }
    }
    Run run(*this, ReadLayout(), jobs);
    const TypingEnd failure = run.Type(jobs, report.typedCharacters);
    // When the window closes, its thread waits in StopAndRestore: the
    // clipboard goes back once its event loop runs again.
    run.End(worker_.Aborted());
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
