// What the Wayland typist alone does on sway (WaylandBench), beyond what every
// typist must (TypistContract): the focus handed back where minimising is
// ignored, Caps Lock, a receiver that reads its keys only after the keymap
// went back or stops reading for a while, thirty Enters in a row into GTK 3,
// an Enter queued after its text was cut off, a typing process killed
// mid-way, and the stretch beyond U+FFFF pasted: a kill or a focus change
// mid-paste. After each text the seat's keymap must be the user's again, and
// the user's keys must type as before.
#include <wayland-client.h>

#include <signal.h>
#include <sys/mman.h>
#include <unistd.h>

#include <QApplication>
#include <QElapsedTimer>
#include <QFile>
#include <QUrl>
#include <QProcess>
#include <QTemporaryDir>
#include <QTest>
#include <QWidget>
#include <algorithm>
#include <functional>
#include <map>
#include <memory>
#include <optional>

#include "../IdleWatch.hpp"
#include "../InjectedTexts.hpp"
#include "WaylandBench.hpp"
#include "platform/wayland/ToplevelWatch.hpp"
#include "platform/wayland/WaylandConnection.hpp"
#include "platform/wayland/WaylandKeystrokeSynthesizer.hpp"
#include "platform/wayland/WaylandWindowSystem.hpp"

using glypher::shell::TypingAvailability;
using glypher::shell::TypingEnd;
using glypher::shell::TypingReport;
using namespace glypher::shell::wayland;
using namespace glypher::shell::test;

class WaylandInjectionTest : public QObject {
    Q_OBJECT

private slots:
    void initTestCase();
    void nothingElseCanTakeTheFocus();
    void minimiseHandsTheFocusBack_data();
    void minimiseHandsTheFocusBack();
    void typesExactlyUnderCapsLockAndLeavesItOn();
    void keysReadAfterTheKeymapWentBackTypeTheText_data();
    void keysReadAfterTheKeymapWentBackTypeTheText();
    void everyEnterReachesGtk3();
    void windowThatStopsReadingIsNotLost();
    void enterOfAPassCutOffGoesNowhere_data();
    void enterOfAPassCutOffGoesNowhere();
    void killedMidTypingLeavesTheLayoutTypingAsBefore();
    void killedMidPasteLeavesNoShiftDown();
    void focusMovedDuringPasteStopsWithoutEnter_data();
    void focusMovedDuringPasteStopsWithoutEnter();

private:
    void StartReceivers() { bench_.StartReceivers(); }
    Receiver& ReceiverNamed(const QByteArray& name) { return bench_.ReceiverNamed(name); }
    void Focus(const QString& title) { bench_.Focus(title); }
    QString ActiveTitle() { return bench_.ActiveTitle(); }
    QString ShownTitle(const QString& title) { return bench_.ShownTitle(title); }
    void UserKeys(const QByteArray& codes) { bench_.UserKeys(codes); }
    void NewlineInto(Receiver& receiver) { bench_.NewlineInto(receiver); }

    WaylandBench bench_;
    QWidget* tool_ = nullptr;
    std::shared_ptr<ToplevelWatch> watch_;
    WaylandKeystrokeSynthesizer* typist_ = nullptr;
    IdleWatch idle_;
};

void WaylandInjectionTest::initTestCase()
{
    bench_.Open();
    QVERIFY(!QTest::currentTestFailed());
    tool_ = &bench_.Tool();
    watch_ = bench_.Watch();
    typist_ = &bench_.WaylandTypist();
    idle_.Watch(*typist_);
}

void WaylandInjectionTest::nothingElseCanTakeTheFocus()
{
    // Only the tool's window is there: no window to hand the focus to, so
    // nothing may be typed.
    tool_->show();
    QVERIFY(QTest::qWaitForWindowActive(tool_));
    QTRY_COMPARE_WITH_TIMEOUT(ActiveTitle(), tool_->windowTitle(), DesktopWait);
    QVERIFY(!watch_->HandFocusBack());
    QVERIFY(!typist_->FocusIsOutside({tool_->winId()}));
    WaylandWindowSystem windows(watch_);
    windows.Minimise(*tool_);
    QCOMPARE(ActiveTitle(), tool_->windowTitle());
    QVERIFY(!typist_->FocusIsOutside({tool_->winId()}));
    tool_->hide();
}

void WaylandInjectionTest::minimiseHandsTheFocusBack_data()
{
    QTest::addColumn<QByteArray>("receiver");
    for (const char* name : {"qt-wayland", "foot", "xwayland-qt", "xterm"})
        QTest::newRow(name) << QByteArray(name);
}

void WaylandInjectionTest::minimiseHandsTheFocusBack()
{
    QFETCH(QByteArray, receiver);
    StartReceivers();
    Receiver& target = ReceiverNamed(receiver);
    Focus(target.Title());
    QVERIFY(typist_->FocusIsOutside({tool_->winId()}));
    Focus(tool_->windowTitle()); // the user clicks the tool
    QVERIFY(!typist_->FocusIsOutside({tool_->winId()}));
    QVERIFY(typist_->FocusIsOutside({})); // the tool is not named: another window
    WaylandWindowSystem windows(watch_);
    windows.Minimise(*tool_);
    QTRY_COMPARE_WITH_TIMEOUT(ActiveTitle(), target.Title(), DesktopWait);
    QTRY_VERIFY_WITH_TIMEOUT(typist_->FocusIsOutside({tool_->winId()}), DesktopWait);
}

void WaylandInjectionTest::typesExactlyUnderCapsLockAndLeavesItOn()
{
    StartReceivers();
    // The user's Caps Lock is on (evdev 58): the texts arrive as they are,
    // and the user's keys still type capitals afterwards.
    UserKeys("58");
    for (const char* name : {"qt-wayland", "xwayland-qt"}) {
        Receiver& target = ReceiverNamed(name);
        Focus(target.Title());
        TypeAndCompare(bench_, idle_, target, QStringLiteral("Salut À TOUS, ça va ? ><((((°> Ñ"), false);
        TypeAndCompare(bench_, idle_, target, QStringLiteral("aBcDeF 123 !?"), false);
        const qsizetype lines = target.Lines().size();
        UserKeys("16 17 18 28");
        QTRY_COMPARE_WITH_TIMEOUT(target.Lines().size(), lines + 1, DesktopWait);
        QCOMPARE(target.Lines().last(), QweUnderLayout().toUpper());
    }
    UserKeys("58");
    Receiver& target = ReceiverNamed("qt-wayland");
    Focus(target.Title());
    const qsizetype lines = target.Lines().size();
    UserKeys("16 17 18 28");
    QTRY_COMPARE_WITH_TIMEOUT(target.Lines().size(), lines + 1, DesktopWait);
    QCOMPARE(target.Lines().last(), QweUnderLayout());
}

void WaylandInjectionTest::keysReadAfterTheKeymapWentBackTypeTheText_data()
{
    QTest::addColumn<QByteArray>("receiver");
    for (const char* name : {"qt-wayland", "foot", "gtk3", "chromium"})
        QTest::newRow(name) << QByteArray(name);
}

void WaylandInjectionTest::keysReadAfterTheKeymapWentBackTypeTheText()
{
    // A window busy elsewhere reads its keys late: here only once the user's
    // keymap is back. GTK 3 then looks its key bindings up (Return, Tab,
    // BackSpace...) through that keymap, Chromium acts on the key codes
    // whatever the keymap: every key the typist uses must mean its
    // character or Enter under the user's keymap too.
    QFETCH(QByteArray, receiver);
    StartReceivers();
    Receiver& target = ReceiverNamed(receiver);
    Focus(target.Title());
    const QByteArray keymapBefore = SeatKeymap();
    const qsizetype lines = target.Lines().size();
    const QString text = QStringLiteral(" Ça va, Noël ? ><((((°> 5 € £ ¥ — “ok” [O)4 #07 Tr@n$£4t€");
    const int idleBefore = idle_.Count();
    QCOMPARE(::kill(static_cast<pid_t>(target.Pid()), SIGSTOP), 0);
    QVERIFY(typist_->TypeText(text));
    QVERIFY(typist_->PressEnter());
    const TypingReport report = idle_.After(idleBefore);
    QCOMPARE(SeatKeymap(), keymapBefore);
    QCOMPARE(::kill(static_cast<pid_t>(target.Pid()), SIGCONT), 0);
    QCOMPARE(report.problem, TypingEnd::Completed);
    QTRY_COMPARE_WITH_TIMEOUT(target.Lines().size(), lines + 1, DesktopWait);
    QCOMPARE(target.Lines().last(), text.toUtf8());
    QCOMPARE(ActiveTitle(), ShownTitle(target.Title())); // no key took the focus away
}

void WaylandInjectionTest::everyEnterReachesGtk3()
{
    // Thirty results in a row, each typed once the one before is done, as
    // clicks on Injecter do: GTK 3 reads Return through the keymap in force
    // when it handles the key, which the typist puts back meanwhile.
    StartReceivers();
    Receiver& target = ReceiverNamed("gtk3");
    Focus(target.Title());
    const qsizetype lines = target.Lines().size();
    const auto texts = InjectedTexts();
    QList<QByteArray> expected;
    for (int pass = 0; pass < 30; ++pass) {
        const QString text = QStringLiteral(" ") + texts.at(pass % texts.size()).second;
        expected << text.toUtf8();
        const int idleBefore = idle_.Count();
        QVERIFY(typist_->TypeText(text));
        QVERIFY(typist_->PressEnter());
        QCOMPARE(idle_.After(idleBefore).problem, TypingEnd::Completed);
    }
    // All thirty, or the field holds what lost Enters left there: the user's
    // own Enter ends it.
    const bool allArrived = QTest::qWaitFor([&] { return target.Lines().size() >= lines + 30; }, 5000);
    UserKeys("28");
    QTRY_VERIFY_WITH_TIMEOUT(target.Lines().size() > lines, DesktopWait);
    QTest::qWait(300);
    const QList<QByteArray> got = target.Lines().mid(lines);
    int exact = 0;
    for (qsizetype pass = 0; pass < std::min(got.size(), expected.size()); ++pass)
        exact += got.at(pass) == expected.at(pass);
    QVERIFY2(allArrived && got.size() == 31 && exact == 30 && got.last().isEmpty(),
             qPrintable(QStringLiteral("%1 of 30 results exact, %2 lines for 30 Enters").arg(exact).arg(got.size() - 1)));
}

void WaylandInjectionTest::windowThatStopsReadingIsNotLost()
{
    // A window busy elsewhere reads no keys for a while: the compositor
    // holds them until it gives up on the client (about 2,000 keys here).
    StartReceivers();
    Receiver& target = ReceiverNamed("foot");
    Focus(target.Title());
    QString text;
    for (int i = 0; i < 3000; ++i)
        text += QChar(u"aé°<>~"[i % 6]);
    const qsizetype lines = target.Lines().size();
    const int idleBefore = idle_.Count();
    QVERIFY(typist_->TypeText(text));
    QVERIFY(typist_->PressEnter());
    QCOMPARE(::kill(static_cast<pid_t>(target.Pid()), SIGSTOP), 0);
    QTest::qWait(200);
    QCOMPARE(::kill(static_cast<pid_t>(target.Pid()), SIGCONT), 0);
    QCOMPARE(idle_.After(idleBefore).problem, TypingEnd::Completed);
    QTRY_COMPARE_WITH_TIMEOUT(target.Lines().size(), lines + 1, DesktopWait);
    QCOMPARE(target.Lines().last(), text.toUtf8());
    QVERIFY(target.Running());
}

void WaylandInjectionTest::enterOfAPassCutOffGoesNowhere_data()
{
    // The Enter reaches the typist only after the text's typing has ended:
    // the focus moved while the text was typed, or after it, before the Enter.
    QTest::addColumn<int>("length");
    QTest::addColumn<bool>("moveWhileTyping");
    // 30000 characters leave time to move the focus during the typing; 20 are done before it
    // moves.
    QTest::newRow("moved mid-text") << 30000 << true;
    QTest::newRow("moved between text and Enter") << 20 << false;
}

void WaylandInjectionTest::enterOfAPassCutOffGoesNowhere()
{
    QFETCH(int, length);
    QFETCH(bool, moveWhileTyping);
    StartReceivers();
    Receiver& first = ReceiverNamed("foot");
    Receiver& second = ReceiverNamed("qt-wayland");
    Focus(first.Title());
    const qsizetype firstLines = first.Lines().size();
    const qsizetype secondLines = second.Lines().size();
    int idleBefore = idle_.Count();
    QVERIFY(typist_->FocusIsOutside({tool_->winId()}));
    QVERIFY(typist_->TypeText(QString(length, QLatin1Char('w'))));
    if (moveWhileTyping) {
        QTRY_VERIFY_WITH_TIMEOUT(TypingUnderWay(), DesktopWait);
        Focus(second.Title());
        QCOMPARE(idle_.After(idleBefore).problem, TypingEnd::FocusMoved);
    } else {
        QCOMPARE(idle_.After(idleBefore).problem, TypingEnd::Completed);
        Focus(second.Title());
    }
    // The pass's Enter, then a pass of its own into the window that has the focus now.
    idleBefore = idle_.Count();
    QVERIFY(typist_->PressEnter());
    if (!moveWhileTyping) {
        const TypingReport report = idle_.After(idleBefore);
        QCOMPARE(report.problem, TypingEnd::FocusMoved);
        idleBefore = idle_.Count();
    }
    QVERIFY(typist_->TypeText(QStringLiteral(" suite")));
    QVERIFY(typist_->PressEnter());
    QCOMPARE(idle_.After(idleBefore).problem, TypingEnd::Completed);
    QTRY_COMPARE_WITH_TIMEOUT(second.Lines().size(), secondLines + 1, DesktopWait);
    // No Enter before it. The keys typed between the focus change and the
    // typist's next look at the focus (every 32 keys) land in the new window.
    const QByteArray line = second.Lines().last();
    QVERIFY2(line.endsWith(" suite") && line.size() - 6 <= 64 && line.count('w') == line.size() - 6, line.constData());
    QCOMPARE(first.Lines().size(), firstLines);
    NewlineInto(first);
    QVERIFY(first.Lines().last().size() <= length);
}

void WaylandInjectionTest::killedMidTypingLeavesTheLayoutTypingAsBefore()
{
    // Into an X window, whose texts go out as keys, one by one.
    StartReceivers();
    Receiver& target = ReceiverNamed("xwayland-qt");
    Focus(target.Title());
    const QByteArray keymapBefore = SeatKeymap();
    const qsizetype lines = target.Lines().size();
    QProcess driver;
    driver.setProcessChannelMode(QProcess::ForwardedErrorChannel);
    driver.start(QStringLiteral(GLYPHER_TYPIST_DRIVER), {QStringLiteral("--backend"), QStringLiteral("wayland")});
    QVERIFY(driver.waitForStarted(DesktopWait));
    driver.write(QByteArray(30000, 'k'));
    driver.closeWriteChannel();
    QTRY_VERIFY_WITH_TIMEOUT(TypingUnderWay(), DesktopWait);
    driver.kill();
    QVERIFY(driver.waitForFinished(DesktopWait));
    QCOMPARE(target.Lines().size(), lines); // no Enter
    // The user's next key brings the user's keyboard back, keymap and all.
    UserKeys("16 17 18 28");
    QTRY_COMPARE_WITH_TIMEOUT(target.Lines().size(), lines + 1, DesktopWait);
    QVERIFY(target.Lines().last().endsWith(QweUnderLayout()));
    QCOMPARE(SeatKeymap(), keymapBefore);
}

void WaylandInjectionTest::killedMidPasteLeavesNoShiftDown()
{
    // The typing process dies while the receiver has yet to fetch the pasted
    // stretch (stopped meanwhile): the compositor drops its keyboard, and
    // the user's keys type as before, Shift up.
    StartReceivers();
    Receiver& target = ReceiverNamed("foot");
    Focus(target.Title());
    const qsizetype lines = target.Lines().size();
    QCOMPARE(::kill(static_cast<pid_t>(target.Pid()), SIGSTOP), 0);
    QProcess driver;
    driver.setProcessChannelMode(QProcess::ForwardedErrorChannel);
    driver.start(QStringLiteral(GLYPHER_TYPIST_DRIVER), {QStringLiteral("--backend"), QStringLiteral("wayland")});
    QVERIFY(driver.waitForStarted(DesktopWait));
    driver.write(QStringLiteral(" 😀 et la suite").toUtf8());
    driver.closeWriteChannel();
    // The paste keymap is in force: Shift+Insert has gone, the fetch is awaited.
    QTRY_VERIFY_WITH_TIMEOUT(TypingUnderWay() && SeatKeymap().contains("Insert"), DesktopWait);
    driver.kill();
    QVERIFY(driver.waitForFinished(DesktopWait));
    QCOMPARE(::kill(static_cast<pid_t>(target.Pid()), SIGCONT), 0);
    UserKeys("16 17 18 28");
    QTRY_COMPARE_WITH_TIMEOUT(target.Lines().size(), lines + 1, DesktopWait);
    QVERIFY2(target.Lines().last().endsWith(QweUnderLayout()), target.Lines().last().constData());
    QVERIFY(!target.Lines().last().contains("suite"));
    QVERIFY(target.Running());
}

void WaylandInjectionTest::focusMovedDuringPasteStopsWithoutEnter_data()
{
    // The user clicks another window while the typist offers the stretch
    // (here held 5 s before its paste key: the key must not go to the window
    // clicked), or once the paste key has reached a window that does not
    // fetch the text (GTK 3 on sway), while the typist waits 5 s for the
    // fetch. Either way: nothing more is typed, no Enter, in neither window.
    QTest::addColumn<QByteArray>("receiver");
    QTest::addColumn<bool>("beforeThePasteKey");
    QTest::newRow("before the paste key") << QByteArray("foot") << true;
    QTest::newRow("while the fetch is awaited") << QByteArray("gtk3") << false;
}

void WaylandInjectionTest::focusMovedDuringPasteStopsWithoutEnter()
{
    QFETCH(QByteArray, receiver);
    QFETCH(bool, beforeThePasteKey);
    StartReceivers();
    Receiver& first = ReceiverNamed(receiver);
    Receiver& second = ReceiverNamed("qt-wayland");
    Focus(first.Title());
    const QByteArray keymapBefore = SeatKeymap();
    const qsizetype firstLines = first.Lines().size();
    const qsizetype secondLines = second.Lines().size();
    // The keys the GTK 3 field has seen (gtk3-field.py's key log).
    QFile keyLog(bench_.ReceiverFile(QStringLiteral("gtk3.txt.keys")));
    auto insertsSeen = [&] {
        if (!keyLog.open(QIODevice::ReadOnly))
            return qsizetype(0);
        const qsizetype count = keyLog.readAll().count("Insert\n");
        keyLog.close();
        return count;
    };
    const qsizetype insertsBefore = insertsSeen();
    WaylandKeystrokeOptions options;
    if (beforeThePasteKey)
        options.paste.selectionSettle = std::chrono::milliseconds(5000);
    else
        options.paste.pasteServed = std::chrono::milliseconds(5000);
    WaylandKeystrokeSynthesizer typist(watch_, options);
    std::optional<TypingReport> idle;
    typist.SetIdleHandler([&](const TypingReport& report) { idle = report; });
    QVERIFY(typist.FocusIsOutside({tool_->winId()}));
    QVERIFY(typist.TypeText(QStringLiteral(" a😀b et la suite")));
    // Pasted whole: nothing of it is typed first.
    QVERIFY(typist.PressEnter());
    QElapsedTimer sincePasteKeymap;
    QTRY_VERIFY_WITH_TIMEOUT(TypingUnderWay() && SeatKeymap().contains("Insert"), DesktopWait);
    sincePasteKeymap.start();
    if (!beforeThePasteKey)
        QTRY_VERIFY_WITH_TIMEOUT(insertsSeen() > insertsBefore, DesktopWait);
    Focus(second.Title());
    // Within the typist's 5 s: otherwise the case was not the one meant.
    QVERIFY2(sincePasteKeymap.elapsed() < 5000, qPrintable(QString::number(sincePasteKeymap.elapsed())));
    QTRY_VERIFY_WITH_TIMEOUT(idle.has_value(), 2 * DesktopWait);
    const TypingReport report = *idle;
    QCOMPARE(report.problem, TypingEnd::FocusMoved);
    QCOMPARE(SeatKeymap(), keymapBefore);
    QTest::qWait(300);
    QCOMPARE(first.Lines().size(), firstLines);
    QCOMPARE(second.Lines().size(), secondLines);
    NewlineInto(second);
    QCOMPARE(second.Lines().last(), QByteArray()); // nothing reached the second window
    NewlineInto(first);
    QCOMPARE(first.Lines().last(), QByteArray()); // the text goes whole or not at all
}

GLYPHER_TEST_MAIN_ON_X11(WaylandInjectionTest)

#include "WaylandInjectionTest.moc"
