// glypher-portal-keyboard-guard: a remote-desktop typist killed mid-typing on
// KWin (whose portal keeps down the keys a dead client held) or mutter leaves
// the user's keys typing as before, and a typist started afterwards loses
// none of its text. The typist is the real one, in a process of its own
// (typist-driver), guarded as the tool's is.
#include <QApplication>
#include <QClipboard>
#include <QProcess>
#include <QTest>

#include "InjectedTexts.hpp"
#include "IdleWatch.hpp"
#include "RemoteDesktopBench.hpp"

using glypher::shell::TypingAvailability;
using glypher::shell::TypingEnd;
using glypher::shell::TypingReport;
using namespace glypher::shell::test;

class PortalKeyboardGuardTest : public QObject {
    Q_OBJECT

private slots:
    void initTestCase();
    void killedMidTypingLeavesTheKeyboardAsFound();

private:
    RemoteDesktopBench bench_;
};

void PortalKeyboardGuardTest::initTestCase()
{
    bench_.Start();
}

void PortalKeyboardGuardTest::killedMidTypingLeavesTheKeyboardAsFound()
{
    Receiver& target = bench_.ReceiverNamed("qt-wayland");
    bench_.Focus(target);
    const qsizetype lines = target.Lines().size();
    QProcess driver;
    driver.setProcessChannelMode(QProcess::ForwardedErrorChannel);
    QStringList arguments {QStringLiteral("--backend"), QStringLiteral("remotedesktop"), QStringLiteral("--guard"),
                           QStringLiteral(GLYPHER_PORTAL_GUARD)};
    if (OnMutter())
        arguments << QStringLiteral("--mutter");
    driver.start(QStringLiteral(GLYPHER_TYPIST_DRIVER), arguments);
    QVERIFY(driver.waitForStarted(DesktopWait));
    driver.write(LongMixedText().toUtf8());
    driver.closeWriteChannel();
    QTest::qWait(1500);
    driver.kill();
    QVERIFY(driver.waitForFinished(DesktopWait));
    QCOMPARE(target.Lines().size(), lines); // no Enter
    bench_.NewlineInto(target);
    QVERIFY2(target.Lines().last().startsWith("AbCdEf"), target.Lines().last().left(40).constData());
    // KDE's portal keeps down the key a killed typist held (Shift or a
    // letter, often here): its guard lets go of every key, so the user's
    // own keys type as before, at once (Shift held gave "AZE").
    QTest::qWait(1500);
    bench_.UserTypesAsBefore(target);
    // Also a typist that starts lets go of every key, so the next text
    // loses none of its own. (A new typist, as the tool started again would
    // have, with a result copied from its window.)
    bench_.NewTypist();
    IdleWatch idle;
    idle.Watch(bench_.Typist());
    bench_.Focus(bench_.ToolWindow().windowTitle());
    QGuiApplication::clipboard()->setText(bench_.ClipboardText());
    QTRY_COMPARE_WITH_TIMEOUT(bench_.ClipboardSeenByWaylandClients(), bench_.ClipboardText(), DesktopWait);
    bench_.Focus(target.Title());
    QVERIFY(bench_.Typist().FocusIsOutside({bench_.ToolWindow().winId()}));
    const qsizetype before = target.Lines().size();
    QVERIFY(bench_.Typist().TypeText(QStringLiteral(" Après")));
    QVERIFY(bench_.Typist().PressEnter());
    QCOMPARE(idle.After(0).problem, TypingEnd::Completed);
    QTRY_COMPARE_WITH_TIMEOUT(target.Lines().size(), before + 1, DesktopWait);
    QCOMPARE(target.Lines().last(), QStringLiteral(" Après").toUtf8());
    bench_.CheckAfterText(target);
    bench_.UserTypesAsBefore(target);
}

GLYPHER_TEST_MAIN_ON_X11(PortalKeyboardGuardTest)

#include "PortalKeyboardGuardTest.moc"
