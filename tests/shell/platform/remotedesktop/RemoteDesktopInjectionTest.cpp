// What the remote-desktop typist alone does on KWin (through the desktop
// portal) and mutter (its own service), beyond what every typist must
// (TypistContract): the desktop's service found, the focus given back when
// the tool is minimised, the user's Caps Lock, a desktop that lends no
// keyboard, the tool itself taking the focus mid-typing, KWin's list of its
// windows, and another glypher's window taking the focus for a moment.
#include <QApplication>
#include <QClipboard>
#include <QElapsedTimer>
#include <QFile>
#include <QProcess>
#include <QRect>
#include <QSet>
#include <QTemporaryDir>
#include <QTest>
#include <QTimer>
#include <QWidget>
#include <algorithm>
#include <chrono>
#include <memory>
#include <optional>

#include "../IdleWatch.hpp"
#include "RemoteDesktopBench.hpp"
#include "SessionTool.hpp"
#include "platform/remotedesktop/KWinActiveWindow.hpp"
#include "platform/remotedesktop/RemoteDesktopKeystrokeSynthesizer.hpp"
#include "platform/remotedesktop/KWinLocks.hpp"
#include "platform/remotedesktop/RemoteKeyboard.hpp"
#include "platform/remotedesktop/XFocus.hpp"

using glypher::shell::TypingAvailability;
using glypher::shell::TypingEnd;
using glypher::shell::TypingReport;
using namespace glypher::shell::remotedesktop;

using namespace glypher::shell::test;

class RemoteDesktopInjectionTest : public QObject {
    Q_OBJECT

private slots:
    void initTestCase();
    void theDesktopsServiceIsFound();
    void focusIsOutsideOnceTheToolIsLeft();
    void typesExactlyUnderCapsLockAndLeavesItOn();
    void aDesktopThatLendsNoKeyboardIsSaidOnceAndNothingTyped();
    void toolTakingTheFocusStopsWithoutEnter();
    void kwinShowsWhichWindowIsActive();
    // Last: it hides the tool's window for a while.
    void anotherGlypherTakingTheFocusWaitsAndFinishes();

private:
    void StartReceivers() { bench_.StartReceivers(); }
    Receiver& ReceiverNamed(const QByteArray& name) { return bench_.ReceiverNamed(name); }
    void Focus(const QString& title) { bench_.Focus(title); }
    QString FocusedTitle() { return bench_.FocusedTitle(); }
    void BringToolBack() { bench_.BringToolBack(); }
    void UserTypesAsBefore(Receiver& receiver) { bench_.UserTypesAsBefore(receiver); }
    void NewlineInto(Receiver& receiver) { bench_.NewlineInto(receiver); }

    RemoteDesktopBench bench_;
    QWidget* tool_ = nullptr;
    RemoteDesktopKeystrokeSynthesizer* typist_ = nullptr;
    IdleWatch idle_;
};

void RemoteDesktopInjectionTest::initTestCase()
{
    bench_.Open();
    QVERIFY(!QTest::currentTestFailed());
    tool_ = &bench_.ToolWindow();
    typist_ = &bench_.RemoteTypist();
    idle_.Watch(*typist_);
}

void RemoteDesktopInjectionTest::theDesktopsServiceIsFound()
{
    // The portal on KDE. On mutter the portal is there too (its KDE back-end
    // is installed, and lends nothing here): mutter's own service types.
    QVERIFY(PortalOffersRemoteDesktop(QDBusConnection::sessionBus()));
    QCOMPARE(MutterOffersRemoteDesktop(QDBusConnection::sessionBus()), OnMutter());
    StartReceivers();
    Receiver& target = ReceiverNamed("qt-wayland");
    Focus(target.Title());
    TypeAndCompare(bench_, idle_, target, QStringLiteral("premier"), false);
    QCOMPARE(typist_->ServiceName(), std::string(OnMutter() ? "mutter" : "portal"));
}

void RemoteDesktopInjectionTest::focusIsOutsideOnceTheToolIsLeft()
{
    StartReceivers();
    Focus(tool_->windowTitle());
    QTRY_VERIFY_WITH_TIMEOUT(!typist_->FocusIsOutside({tool_->winId()}), DesktopWait);
    // Minimised, as Injecter does: the compositor gives the focus back.
    tool_->showMinimized();
    QTRY_VERIFY_WITH_TIMEOUT(typist_->FocusIsOutside({tool_->winId()}), DesktopWait);
    QTRY_VERIFY_WITH_TIMEOUT(FocusedTitle() != tool_->windowTitle() && !FocusedTitle().isEmpty(), DesktopWait);
    // Back on the screen for the next cases, where the user clicks it (mutter
    // leaves a minimised X window minimised when it asks to be shown again:
    // it is shown anew; and once in a while, with the hiding and showing too
    // close together, still minimised: then again).
    BringToolBack();
}

void RemoteDesktopInjectionTest::typesExactlyUnderCapsLockAndLeavesItOn()
{
    StartReceivers();
    // The user turned Caps Lock on, then clicked Injecter in the tool. (XWayland
    // learns the locks while one of its windows has the focus; KWin knows them
    // whatever has it.)
    const bool toolOnX = QGuiApplication::platformName() == QLatin1String("xcb");
    if (toolOnX)
        Focus(tool_->windowTitle());
    QVERIFY(SessionToolDoes({QStringLiteral("key"), QStringLiteral("Caps_Lock")}));
    // As the typist will read it: from XWayland for an X window, from KWin for a Wayland one.
    auto capsLockOn = [toolOnX] {
        if (toolOnX)
            return XFocus().Locks().value_or(KeyboardLocks {}).capsLock;
        return ReadKWinLocks(std::chrono::milliseconds(2000)).value_or(KeyboardLocks {}).capsLock;
    };
    QTRY_VERIFY_WITH_TIMEOUT(capsLockOn(), DesktopWait);
    const QString texts[] = {QStringLiteral("Salut À TOUS, ça va ? ><((((°> Ñ"), QStringLiteral("aBcDeF 123 !?")};
    for (const char* name : {"qt-wayland", "xterm"}) {
        Receiver& target = ReceiverNamed(name);
        Focus(target.Title());
        for (const QString& text : texts)
            TypeAndCompare(bench_, idle_, target, text, false);
    }
    // Still on: the user's A Z E keys type capitals; once it is off, as before.
    Receiver& target = ReceiverNamed("qt-wayland");
    Focus(target.Title());
    const qsizetype lines = target.Lines().size();
    QVERIFY(SessionToolDoes({QStringLiteral("key"), QStringLiteral("a"), QStringLiteral("z"), QStringLiteral("e"),
                      QStringLiteral("Return")}));
    QTRY_COMPARE_WITH_TIMEOUT(target.Lines().size(), lines + 1, DesktopWait);
    QCOMPARE(target.Lines().last(), QByteArray("AZE"));
    QVERIFY(SessionToolDoes({QStringLiteral("key"), QStringLiteral("Caps_Lock")}));
    UserTypesAsBefore(target);
}

void RemoteDesktopInjectionTest::aDesktopThatLendsNoKeyboardIsSaidOnceAndNothingTyped()
{
    // On KWin, mutter's service is missing; on mutter, the portal's only
    // back-end (KDE's) lends nothing.
    RemoteDesktopOptions options;
    options.service = OnMutter() ? KeyboardService::Portal : KeyboardService::Mutter;
    RemoteDesktopKeystrokeSynthesizer typist(options);
    int idle = 0;
    TypingReport report;
    typist.SetIdleHandler([&](const TypingReport& r) {
        ++idle;
        report = r;
    });
    StartReceivers();
    Receiver& target = ReceiverNamed("qt-wayland");
    Focus(target.Title());
    const qsizetype lines = target.Lines().size();
    if (OnMutter()) {
        // The portal answers, then fails: the text is told as not typed, with no Enter.
        QVERIFY(typist.TypeText(QStringLiteral(" rien")));
        QVERIFY(typist.PressEnter());
        QTRY_COMPARE_WITH_TIMEOUT(idle, 1, DesktopWait);
        QCOMPARE(report.problem, TypingEnd::RemoteDesktopFailed);
        QCOMPARE(report.typedCharacters, 0);
        QCOMPARE(report.queuedCharacters, 5);
    } else {
        // Known as soon as the typist starts (the tool says it when Injecter
        // is clicked), for good: no text is taken, no Enter either.
        QTRY_COMPARE_WITH_TIMEOUT(typist.Availability(), TypingAvailability::NoRemoteDesktop, DesktopWait);
        QVERIFY(!typist.TypeText(QStringLiteral(" rien")));
        QVERIFY(!typist.PressEnter());
    }
    QTest::qWait(200);
    QCOMPARE(target.Lines().size(), lines);
    NewlineInto(target);
    QCOMPARE(target.Lines().last(), QByteArray());
}

void RemoteDesktopInjectionTest::toolTakingTheFocusStopsWithoutEnter()
{
    StartReceivers();
    Receiver& target = ReceiverNamed("qt-wayland");
    Focus(target.Title());
    const qsizetype lines = target.Lines().size();
    const int idleBefore = idle_.Count();
    QVERIFY(typist_->TypeText(QString(20000, QLatin1Char('x'))));
    QVERIFY(typist_->PressEnter());
    QTest::qWait(300);
    // The user clicks the tool while its text is being typed.
    Focus(tool_->windowTitle());
    const TypingReport report = idle_.After(idleBefore);
    QCOMPARE(report.problem, TypingEnd::FocusMoved);
    QVERIFY(report.typedCharacters < report.queuedCharacters);
    QCOMPARE(target.Lines().size(), lines);
    NewlineInto(target);
    QVERIFY(target.Lines().last().size() < 20000);
    QVERIFY(target.Lines().last().size() > 0);
}

void RemoteDesktopInjectionTest::kwinShowsWhichWindowIsActive()
{
    const std::unique_ptr<KWinActiveWindow> windows = KWinActiveWindow::Open(std::chrono::milliseconds(DesktopWait));
    if (OnMutter()) {
        QVERIFY(windows == nullptr);
        QSKIP("GNOME lets no program know which Wayland window is active");
    }
    // The test's desktop file grants it KWin's window list, as the installed
    // tool's grants the tool; KWin refuses it to a program no desktop file
    // names (whose typist then sees only X focus changes and our own windows).
    QVERIFY(windows != nullptr);
    QCOMPARE(Run(QStringLiteral(GLYPHER_TYPIST_DRIVER), {QStringLiteral("--backend"), QStringLiteral("remotedesktop"), QStringLiteral("--window-list")}).value_or("").trimmed(),
             QByteArray("no window list"));
    StartReceivers();
    QSet<QString> uuids;
    for (const QByteArray name : {"qt-wayland", "foot", "xterm", "xwayland-qt", "qt-wayland"}) {
        Receiver& receiver = ReceiverNamed(name);
        Focus(receiver.Title());
        const std::optional<std::string> uuid = windows->Now(std::chrono::milliseconds(DesktopWait));
        QVERIFY(uuid.has_value());
        QVERIFY(!uuid->empty());
        QVERIFY(windows->Active() != nullptr);
        QCOMPARE(QString::fromStdString(windows->Active()->title), receiver.Title());
        QCOMPARE(QString::fromStdString(windows->Active()->uuid), QString::fromStdString(*uuid));
        uuids.insert(QString::fromStdString(*uuid));
    }
    QCOMPARE(uuids.size(), 4); // one per window, the same for a window clicked again
    Focus(tool_->windowTitle());
    QVERIFY(windows->Now(std::chrono::milliseconds(DesktopWait)).has_value());
    QCOMPARE(QString::fromStdString(windows->Active()->title), tool_->windowTitle());
    QCOMPARE(windows->Active()->pid, static_cast<std::uint32_t>(QCoreApplication::applicationPid()));
}

void RemoteDesktopInjectionTest::anotherGlypherTakingTheFocusWaitsAndFinishes()
{
    // The user clicks Injecter on a second glypher while this one types: its
    // window has the focus for a moment, then hands it back to the chat. The
    // text waits meanwhile and is finished, Enter and all: the second's text
    // must not join a cut-off one in the chat's box.
    StartReceivers();
    // KWin puts the other's native window in the middle, over the native field.
    Receiver& chat = ReceiverNamed(OnMutter() ? "qt-wayland" : "xwayland-qt");
    typist_->FocusIsOutside({tool_->winId()}); // the tool names its window, as Injecter does
    // Another glypher's window: of another process, titled as the tool's, and
    // of the tool's class (mutter shows only X windows taking the focus). The
    // tool's own takes another title once the run has begun, so that a click
    // by title finds the other's.
    const QString title = tool_->windowTitle();
    tool_->hide(); // KWin numbers windows of one title: the other's alone has it
    const QString otherPath = bench_.FilePath(QStringLiteral("other-glypher.txt"));
    Receiver other("other-glypher", title, otherPath);
    QStringList arguments {QStringLiteral("-qwindowtitle"), title, otherPath};
    if (OnMutter()) // an X window, of the tool's class (-name is the X platform's own)
        arguments = QStringList {QStringLiteral("-name"), QStringLiteral("glypher"), QStringLiteral("-qwindowgeometry"),
                                 QStringLiteral("300x40+900+400")}
            + arguments;
    QVERIFY(other.Start(QStringLiteral(GLYPHER_RECEIVER), arguments,
                        {{QStringLiteral("LANG"), QStringLiteral("C.UTF-8")},
                         {QStringLiteral("QT_QPA_PLATFORM"), OnMutter() ? QStringLiteral("xcb") : QStringLiteral("wayland")}}));
    QTRY_VERIFY_WITH_TIMEOUT(SessionTool({QStringLiteral("windows")}).contains(title.toUtf8()), DesktopWait);
    Focus(chat.Title());
    const qsizetype lines = chat.Lines().size();
    const int idleBefore = idle_.Count();
    QVERIFY(typist_->TypeText(QString(20000, QLatin1Char('v'))));
    QVERIFY(typist_->PressEnter());
    QTest::qWait(300);
    // The other's alone has that title now (the run under way knows ours as it began).
    tool_->setWindowTitle(title + QStringLiteral(" (away)"));
    Focus(title);
    qInfo("the other glypher's window has the focus");
    QTest::qWait(500);
    // Waiting, not stopped.
    QVERIFY2(idle_.Count() == idleBefore, qPrintable(QStringLiteral("stopped: problem %1, %2 of %3 typed")
                                                     .arg(static_cast<int>(idle_.Last().problem))
                                                     .arg(idle_.Last().typedCharacters)
                                                     .arg(idle_.Last().queuedCharacters)));
    Focus(chat.Title());
    qInfo("the chat has the focus back");
    const TypingReport report = idle_.After(idleBefore);
    QCOMPARE(report.problem, TypingEnd::Completed);
    // mutter hands the queued keys on at the window's pace.
    QTRY_COMPARE_WITH_TIMEOUT(chat.Lines().size(), lines + 1, 60000);
    NewlineInto(other);
    // One message of this text only. The keys typed between the click and
    // the next look at the focus went to the other window (the desktop lets
    // no client hold the focus still), none twice. A key the compositor
    // handed on while the focus was between two windows reached neither
    // (KWin: 1 of 20,000 in one run of many).
    const QByteArray line = chat.Lines().last();
    const QByteArray leaked = other.Lines().last();
    qInfo("%lld keys reached the other glypher's window", static_cast<long long>(leaked.size()));
    QVERIFY(line.count('v') == line.size() && leaked.count('v') == leaked.size());
    QVERIFY2(line.size() + leaked.size() <= 20000, qPrintable(QString::number(line.size() + leaked.size())));
    if (!OnMutter())
        QVERIFY2(line.size() + leaked.size() >= 20000 - 2, qPrintable(QString::number(line.size() + leaked.size())));
    tool_->setWindowTitle(title);
    tool_->show();
    QVERIFY(QTest::qWaitForWindowExposed(tool_));
}

GLYPHER_TEST_MAIN_ON_X11(RemoteDesktopInjectionTest)

#include "RemoteDesktopInjectionTest.moc"
