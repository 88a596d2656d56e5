/*
 * Sets up a Wayland desktop for the typing tests and drives it: a helper process plays the user's
 * keyboard, real programs receive text, and the typist under test types into them. Open() must
 * come first, because the later steps use the connection, typist and tool window it makes;
 * StartReceivers() then opens the windows that Focus() and ReceiverNamed() look up. Results are
 * read from outside the typist, through a separate toplevel connection and a fresh keymap query.
 * The QVERIFY-style checks leave only the method they stand in, so callers must look at the test's
 * failure state before they build on a step.
 */
#include "WaylandBench.hpp"

#include <wayland-client.h>

#include <signal.h>
#include <sys/mman.h>
#include <unistd.h>

#include <QFile>
#include <QTest>
#include <QUrl>
#include <algorithm>
#include <functional>

#include "platform/wayland/TextKeymap.hpp"

namespace glypher::shell::test {

using namespace glypher::shell::wayland;

// Only "fr" is told apart; any other layout counts as typing "qwe", so a layout with other letters
// on these keys needs its own case.
QByteArray QweUnderLayout() { return Layout() == "fr" ? "aze" : "qwe"; }

// Opens a connection of its own on each call, so the answer is what a newly arrived client is
// sent, not a cached copy. Empty when there is no display, seat or keyboard, or when the keymap
// cannot be mapped.
QByteArray SeatKeymap()
{
    struct State {
        wl_seat* seat = nullptr;
        wl_keyboard* keyboard = nullptr;
        bool hasKeyboard = false;
        QByteArray keymap;
    } state;
    wl_display* display = wl_display_connect(nullptr);
    if (display == nullptr)
        return {};
    wl_registry* registry = wl_display_get_registry(display);
    // Listener tables are static because libwayland keeps the pointer, not a copy.
    static const wl_registry_listener registryListener = {
        [](void* data, wl_registry* r, std::uint32_t name, const char* interface, std::uint32_t) {
            auto* s = static_cast<State*>(data);
            // The first seat announced wins; later ones are ignored.
            if (s->seat == nullptr && qstrcmp(interface, wl_seat_interface.name) == 0)
                s->seat = static_cast<wl_seat*>(wl_registry_bind(r, name, &wl_seat_interface, 1));
        },
        [](void*, wl_registry*, std::uint32_t) {}};
    wl_registry_add_listener(registry, &registryListener, &state);
    wl_display_roundtrip(display);
    // The seat is bound at version 1, which sends capabilities only. The name event came with
    // version 2, so its null handler is never reached.
    static const wl_seat_listener seatListener = {
        [](void* data, wl_seat*, std::uint32_t caps) {
            static_cast<State*>(data)->hasKeyboard = (caps & WL_SEAT_CAPABILITY_KEYBOARD) != 0;
        },
        nullptr};
    if (state.seat != nullptr) {
        wl_seat_add_listener(state.seat, &seatListener, &state);
        // A second round trip is needed: the seat was bound while the first was being handled, so
        // its capabilities arrive only now.
        wl_display_roundtrip(display);
    }
    if (state.hasKeyboard) {
        state.keyboard = wl_seat_get_keyboard(state.seat);
        static const wl_keyboard_listener keyboardListener = {
            [](void* data, wl_keyboard*, std::uint32_t, int fd, std::uint32_t size) {
                void* map = mmap(nullptr, size, PROT_READ, MAP_PRIVATE, fd, 0);
                if (map != MAP_FAILED) {
                    // Deep copy: the bytes must outlive the munmap below.
                    static_cast<State*>(data)->keymap = QByteArray(static_cast<const char*>(map), size);
                    munmap(map, size);
                }
                // The descriptor belongs to the receiving client. It is closed even when mapping
                // failed, or each poll of the keymap would leak one.
                close(fd);
            },
            [](void*, wl_keyboard*, std::uint32_t, wl_surface*, wl_array*) {},
            [](void*, wl_keyboard*, std::uint32_t, wl_surface*) {},
            [](void*, wl_keyboard*, std::uint32_t, std::uint32_t, std::uint32_t, std::uint32_t) {},
            [](void*, wl_keyboard*, std::uint32_t, std::uint32_t, std::uint32_t, std::uint32_t, std::uint32_t) {},
            [](void*, wl_keyboard*, std::int32_t, std::int32_t) {}};
        wl_keyboard_add_listener(state.keyboard, &keyboardListener, &state);
        // The keymap event follows the request for the keyboard; this round trip delivers it while
        // `state`, which the handler writes to, is still on the stack.
        wl_display_roundtrip(display);
        wl_keyboard_destroy(state.keyboard);
    }
    if (state.seat != nullptr)
        wl_seat_destroy(state.seat);
    wl_registry_destroy(registry);
    wl_display_disconnect(display);
    return state.keymap;
}

bool TypingUnderWay() { return IsTextKeymap(SeatKeymap().toStdString()); }

namespace {

// Whether a window's title is this receiver's: a browser's page adds its
// last line to it (browser-field.html).
bool IsTitleOf(const QString& shown, const QString& title)
{
    return shown == title || shown.startsWith(title + QStringLiteral(" line "));
}

} // namespace

WaylandBench::WaylandBench() = default;

WaylandBench::~WaylandBench()
{
    // The typist goes first, while the windows it may be typing into still exist. The keyboard
    // helper is ended by closing its input rather than killed. dir_ is declared first and so
    // destroyed last, after the processes writing into it have been dealt with.
    typist_.reset();
    receivers_.clear();
    clipboardManager_.kill();
    clipboardManager_.waitForFinished(5000);
    userKeyboard_.closeWriteChannel();
    userKeyboard_.waitForFinished(5000);
}

void WaylandBench::Open()
{
    // The user's keyboard, with the desktop's layout: the seat's keymap.
    userKeyboard_.setProcessChannelMode(QProcess::ForwardedErrorChannel);
    // The helper's standard output carries the protocol: "ready" once, then "done" for each line
    // of keys. Waiting for "ready" keeps the steps below from running before the keyboard is
    // there.
    userKeyboard_.start(QStringLiteral(GLYPHER_USER_KEYBOARD), {QString::fromLatin1(Layout())});
    QVERIFY(userKeyboard_.waitForReadyRead(DesktopWait));
    QCOMPARE(userKeyboard_.readLine().trimmed(), QByteArray("ready"));

    view_ = WaylandConnection::Open();
    QVERIFY(view_ != nullptr && view_->Toplevels().Available());
    watch_ = std::make_shared<ToplevelWatch>();
    QVERIFY(watch_->Available());
    typist_ = std::make_unique<WaylandKeystrokeSynthesizer>(watch_);
    QCOMPARE(typist_->Availability(), TypingAvailability::Available);
    // The tool's window: an X11 client on XWayland, as the tool is.
    tool_ = std::make_unique<QWidget>();
    tool_->setWindowTitle(QStringLiteral("Gl¥Ph€R under test"));
    tool_->resize(300, 100);
}

void WaylandBench::Start()
{
    Open();
    // A clipboard manager, as cliphist is run: wl-paste copies every new
    // clipboard text as soon as it is set. Its copy is no paste: every text
    // must still reach the window meant, whole.
    clipboardManager_.setProcessChannelMode(QProcess::ForwardedErrorChannel);
    clipboardManager_.start(QStringLiteral("wl-paste"),
                            {QStringLiteral("--watch"), QStringLiteral("sh"), QStringLiteral("-c"),
                             QStringLiteral("cat >> '%1'; echo >> '%1'").arg(dir_.filePath(QStringLiteral("history")))});
    QVERIFY(clipboardManager_.waitForStarted(DesktopWait));
    // A failed check in Open() returns only from Open(), so the failure has to be looked for here
    // before windows are started.
    if (!QTest::currentTestFailed())
        StartReceivers();
}

qsizetype WaylandBench::ClipboardHistorySize() const
{
    // Bytes, not entries. The file appears with the first copy, so a missing file counts as 0.
    QFile history(dir_.filePath(QStringLiteral("history")));
    return history.open(QIODevice::ReadOnly) ? history.size() : 0;
}

QString WaylandBench::ActiveTitle()
{
    view_->Roundtrip(std::chrono::milliseconds(2000));
    const Toplevel* active = view_->Toplevels().Active();
    return active != nullptr ? QString::fromStdString(active->title) : QString();
}

QString WaylandBench::ShownTitle(const QString& title)
{
    view_->Roundtrip(std::chrono::milliseconds(2000));
    // The predicate names the windows to leave out, hence the negation: what remains is the most
    // recently active window with this title.
    const Toplevel* toplevel = view_->Toplevels().LastActive(
        [&](const Toplevel& t) { return !IsTitleOf(QString::fromStdString(t.title), title); });
    return toplevel != nullptr ? QString::fromStdString(toplevel->title) : QString();
}

void WaylandBench::Focus(const QString& title)
{
    view_->Roundtrip(std::chrono::milliseconds(2000));
    const Toplevel* toplevel = view_->Toplevels().LastActive(
        [&](const Toplevel& t) { return !IsTitleOf(QString::fromStdString(t.title), title); });
    // Every window here took the focus once, when it opened.
    if (toplevel == nullptr)
        QFAIL(qPrintable(QStringLiteral("no window titled ") + title));
    // Activation is only a request to the compositor; the wait below is what establishes that the
    // focus moved.
    QVERIFY(view_->Toplevels().Activate(toplevel->id, view_->Seat()));
    view_->Flush(std::chrono::milliseconds(2000));
    QTRY_VERIFY_WITH_TIMEOUT(IsTitleOf(ActiveTitle(), title), DesktopWait);
}

void WaylandBench::UserKeys(const QByteArray& codes)
{
    // One line of codes out, one "done" back. Reading the answer before returning keeps replies
    // from piling up and being taken for those of a later call.
    userKeyboard_.write(codes + '\n');
    QVERIFY(userKeyboard_.waitForReadyRead(DesktopWait));
    QCOMPARE(userKeyboard_.readLine().trimmed(), QByteArray("done"));
}

void WaylandBench::StartReceivers()
{
    // Lets every test call this without opening the windows twice.
    if (!receivers_.empty())
        return;
    const QString receiver = QStringLiteral(GLYPHER_RECEIVER);
    struct Kind {
        QByteArray name;
        QString program;
        QStringList arguments; // %1: the title, %2: the output file, %3: a folder of its own
        QByteArray platform;
        bool linesInTitle = false;
    };
    // exec puts cat in the shell's place. The terminal passes input on line by line, so text
    // reaches the file only once Enter is typed.
    const QString cat = QStringLiteral("exec cat >> '%2'");
    // Chromium as a native Wayland client, with a fresh profile and nothing
    // started beside the page; its sandbox refuses to run as root.
    QStringList chromium {"--ozone-platform=wayland", "--user-data-dir=%3", "--no-first-run",
                          "--disable-background-networking", "--disable-component-update", "--disable-sync",
                          "--disable-gpu", "--app=" + QUrl::fromLocalFile(QStringLiteral(GLYPHER_BROWSER_FIELD)).toString()
                              + "#chromium"};
    if (::geteuid() == 0)
        chromium << "--no-sandbox";
    const QList<Kind> kinds = {
        {"qt-wayland", receiver, {"-qwindowtitle", "%1", "%2"}, "wayland"},
        {"foot", QStringLiteral("foot"), {"--title", "%1", "--", "sh", "-c", cat}, {}},
        {"xwayland-qt", receiver, {"-qwindowtitle", "%1", "%2"}, "xcb"},
        {"xterm", QStringLiteral("xterm"), {"-title", "%1", "-e", "sh", "-c", cat}, {}},
        {"gtk3", QStringLiteral("/usr/bin/python3"), {QStringLiteral(GLYPHER_GTK3_FIELD), "%1", "%2", "%2.keys"}, {}},
        {"chromium", QStringLiteral("chromium"), chromium, {}, true},
    };
    for (const Kind& kind : kinds) {
        const QString title = QStringLiteral("receiver ") + QString::fromLatin1(kind.name);
        const QString path = dir_.filePath(QString::fromLatin1(kind.name) + QStringLiteral(".txt"));
        const QString own = dir_.filePath(QString::fromLatin1(kind.name) + QStringLiteral(".d"));
        QStringList arguments;
        // Placeholders may stand inside an argument, so they are replaced rather than matched
        // whole: for gtk3, "%2.keys" becomes "<dir>/gtk3.txt.keys", the key log that tests open
        // through ReceiverFile().
        for (const QString& argument : kind.arguments)
            arguments << QString(argument)
                             .replace(QStringLiteral("%1"), title)
                             .replace(QStringLiteral("%2"), path)
                             .replace(QStringLiteral("%3"), own);
        std::function<QString(const QString&)> shownTitle;
        if (kind.linesInTitle)
            shownTitle = [this](const QString& of) { return ShownTitle(of); };
        auto started = std::make_unique<Receiver>(kind.name, title, path, shownTitle);
        QMap<QString, QString> environment {{QStringLiteral("LANG"), QStringLiteral("C.UTF-8")},
                                             {QStringLiteral("GDK_BACKEND"), QStringLiteral("wayland")}}; // GTK windows native
        if (!kind.platform.isEmpty())
            environment.insert(QStringLiteral("QT_QPA_PLATFORM"), QString::fromLatin1(kind.platform));
        QVERIFY2(started->Start(kind.program, arguments, environment), kind.name.constData());
        // A new window takes the focus on sway.
        QTRY_COMPARE_WITH_TIMEOUT(ActiveTitle(), title, DesktopWait);
        // Kept only once it has held the focus, which Focus() relies on to find it through
        // LastActive().
        receivers_.push_back(std::move(started));
    }
    // Shown last, so the tool's window ends up with the focus and every receiver has had it
    // before.
    tool_->show();
    QVERIFY(QTest::qWaitForWindowExposed(tool_.get()));
    QTRY_COMPARE_WITH_TIMEOUT(ActiveTitle(), tool_->windowTitle(), DesktopWait);
}

QList<QByteArray> WaylandBench::ReceiverNames() const
{
    // Must stay in step with the names in StartReceivers(). The list is fixed, so it can be asked
    // for before any receiver runs.
    return {"qt-wayland", "foot", "xwayland-qt", "xterm", "gtk3", "chromium"};
}

bool WaylandBench::HasReceiver(const QByteArray& name) const
{
    return std::any_of(receivers_.begin(), receivers_.end(), [&](const auto& receiver) { return receiver->Name() == name; });
}

Receiver& WaylandBench::ReceiverNamed(const QByteArray& name)
{
    // The vector holds pointers, so the reference stays good when more receivers are added. An
    // unknown name ends the whole test process.
    for (auto& receiver : receivers_)
        if (receiver->Name() == name)
            return *receiver;
    qFatal("no receiver %s", name.constData());
}

void WaylandBench::Settle()
{
    // Typing queued before has ended: the user's keymap is back a moment
    // after the last key (after an Enter, once its line arrived).
    QTRY_VERIFY_WITH_TIMEOUT(!TypingUnderWay(), DesktopWait);
    // An empty keymap means the seat could not be read, which must not pass for the user's keymap
    // being back.
    QVERIFY(!SeatKeymap().isEmpty());
    QVERIFY(typist_->FocusIsOutside({tool_->winId()}));
}

void WaylandBench::CheckAfterText(Receiver& receiver)
{
    QVERIFY(receiver.Running()); // a keymap it could not read would have ended it
    // The clipboard manager is there, and copies.
    if (clipboardManager_.state() != QProcess::NotRunning)
        QVERIFY(ClipboardHistorySize() > 0);
}

void WaylandBench::UserTypesAsBefore(Receiver& receiver)
{
    // The new line must be exactly the three letters, so text left unfinished in the field would
    // show up in front of them and fail the comparison.
    const qsizetype lines = receiver.Lines().size();
    UserKeys("16 17 18 28");
    QTRY_COMPARE_WITH_TIMEOUT(receiver.Lines().size(), lines + 1, DesktopWait);
    QCOMPARE(receiver.Lines().last(), QweUnderLayout());
}

// The text itself is not looked at. This polls the keymap, so typing that begins and ends between
// two polls goes unseen; the text has to be long enough.
void WaylandBench::WaitTypingUnderWay(const QString&) { QTRY_VERIFY_WITH_TIMEOUT(TypingUnderWay(), DesktopWait); }

QList<FocusMove> WaylandBench::FocusMoves() const
{
    return {{"a native window to an XWayland one", QString(30000, QLatin1Char('x')), "qt-wayland", "xwayland-qt"},
            {"a native window to another", QString(30000, QLatin1Char('x')), "qt-wayland", "foot"}};
}

void WaylandBench::HoldReceiver(Receiver& receiver)
{
    // A stopped process handles no events, so keys and paste offers wait until ReleaseReceiver().
    // Each hold needs its release, or the window stays frozen for later tests.
    QCOMPARE(::kill(static_cast<pid_t>(receiver.Pid()), SIGSTOP), 0);
}

void WaylandBench::ReleaseReceiver(Receiver& receiver)
{
    QCOMPARE(::kill(static_cast<pid_t>(receiver.Pid()), SIGCONT), 0);
}

Receiver& WaylandBench::TakeFocus(const QByteArray& to)
{
    Receiver& receiver = ReceiverNamed(to);
    // A failed Focus() still comes back here and the receiver is returned, so the caller has to
    // check for failure.
    Focus(receiver.Title());
    return receiver;
}

void WaylandBench::NewlineInto(Receiver& receiver)
{
    const qsizetype lines = receiver.Lines().size();
    // An X window that had the focus a moment ago may ask for it back once
    // it gets round to it (the Qt field on XWayland, late on a busy machine,
    // in 3 of 5 runs here): the focus must hold a while before the key.
    for (int attempt = 0; attempt < 5; ++attempt) {
        // Each round focuses, waits 300 ms and looks again. If the focus is lost in the first
        // round and holds in the second, Return goes out after two; after five rounds it goes out
        // anyway, and the line count below decides.
        Focus(receiver.Title());
        QTest::qWait(300);
        if (IsTitleOf(ActiveTitle(), receiver.Title()))
            break;
    }
    UserKeys("28"); // Return
    QTRY_COMPARE_WITH_TIMEOUT(receiver.Lines().size(), lines + 1, DesktopWait);
}

} // namespace glypher::shell::test
