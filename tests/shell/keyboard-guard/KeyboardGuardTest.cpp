// glypher-keyboard-guard: a typist killed mid-typing (Shift held, the map
// changed) or idle with spare keycodes still bound leaves the X11 keyboard as
// it found it (or as a map loaded since has it), once its guard has repaired
// it. The typist is the real one, in a process of its own (typist-driver).
#include <QElapsedTimer>
#include <QProcess>
#include <QTest>
#include <csignal>

#include "KeyboardState.hpp"
#include "X11Bench.hpp"

// Xlib last: its macros clash with Qt names.
#include <X11/XKBlib.h>
#include <X11/Xlib.h>
#include <X11/keysym.h>

using glypher::shell::TypingAvailability;
using glypher::shell::TypingEnd;
using glypher::shell::TypingReport;
using namespace glypher::shell::test;

class KeyboardGuardTest : public QObject {
    Q_OBJECT

private slots:
    void initTestCase();
    void killedTypistIsRepairedByItsGuard_data();
    void killedTypistIsRepairedByItsGuard();
    void killedIdleTypistKeepingSparesIsRepaired_data();
    void killedIdleTypistKeepingSparesIsRepaired();

private:
    // The tool's typist, guarded, typing slowly; it stays until killed.
    void StartTypist(QProcess& typist, const QString& text);
    // Enter on the partial line a stopped text left in the receiver; returns it.
    QByteArray FlushPartialLine();

    X11Bench bench_;
    Display* display_ = nullptr;
    Receiver* field_ = nullptr;
};

void KeyboardGuardTest::initTestCase()
{
    bench_.Start();
    QVERIFY(!QTest::currentTestFailed());
    display_ = bench_.XDisplay();
    field_ = &bench_.Field();
}

void KeyboardGuardTest::StartTypist(QProcess& typist, const QString& text)
{
    typist.setProcessChannelMode(QProcess::ForwardedErrorChannel);
    typist.start(QStringLiteral(GLYPHER_TYPIST_DRIVER),
                 {QStringLiteral("--backend"), QStringLiteral("x11"), QStringLiteral("--guard"),
                  QStringLiteral(GLYPHER_KEYBOARD_GUARD), QStringLiteral("--delay-us"), QStringLiteral("3000"),
                  QStringLiteral("--stay")});
    QVERIFY(typist.waitForStarted(10000));
    typist.write(text.toUtf8());
    typist.closeWriteChannel();
}

QByteArray KeyboardGuardTest::FlushPartialLine()
{
    const qsizetype linesBefore = field_->Lines().size();
    bench_.PressUsersEnter();
    [&] { QTRY_COMPARE_WITH_TIMEOUT(field_->Lines().size(), linesBefore + 1, 10000); }();
    return field_->Lines().value(linesBefore);
}

void KeyboardGuardTest::killedTypistIsRepairedByItsGuard_data()
{
    QTest::addColumn<bool>("capsLock");
    for (int run = 1; run <= 3; ++run) {
        QTest::addRow("run %d, Caps Lock off", run) << false;
        QTest::addRow("run %d, Caps Lock on", run) << true;
    }
}

void KeyboardGuardTest::killedTypistIsRepairedByItsGuard()
{
    QFETCH(bool, capsLock);
    XkbLockModifiers(display_, XkbUseCoreKbd, LockMask, capsLock ? LockMask : 0);
    XSync(display_, False);
    const QByteArray mapBefore = KeymapDump(display_);
    const QByteArray modifiersBefore = ModifierState(display_);
    const KeyCode shift = XKeysymToKeycode(display_, XK_Shift_L);
    // Capitals off the map: Shift stays down between them.
    QString text;
    while (text.size() < 2000)
        text += QStringLiteral("ÀÉÈÇÙÑØÅÆÞ");
    QProcess typist;
    StartTypist(typist, text);
    QTRY_VERIFY_WITH_TIMEOUT(KeymapDump(display_) != mapBefore
                                 && KeysDown(display_).contains(shift),
                             20000);
    ::kill(static_cast<pid_t>(typist.processId()), SIGKILL);
    QElapsedTimer sinceKill;
    sinceKill.start();
    QVERIFY(typist.waitForFinished(10000));
    // Bounded poll: the figure itself is printed, not asserted.
    QTRY_VERIFY_WITH_TIMEOUT(KeymapDump(display_) == mapBefore
                                 && KeysDown(display_).isEmpty()
                                 && ModifierState(display_) == modifiersBefore,
                             10000);
    qInfo("repaired %lld ms after the kill", static_cast<long long>(sinceKill.elapsed()));
    XkbLockModifiers(display_, XkbUseCoreKbd, LockMask, 0);
    XSync(display_, False);
    const QByteArray partial = FlushPartialLine();
    QVERIFY2(text.toUtf8().startsWith(partial), partial.constData());
}

void KeyboardGuardTest::killedIdleTypistKeepingSparesIsRepaired_data()
{
    QTest::addColumn<bool>("layoutSwitched");
    QTest::newRow("same map") << false;
    QTest::newRow("another map loaded after its text") << true;
}

void KeyboardGuardTest::killedIdleTypistKeepingSparesIsRepaired()
{
    // Its text is typed and the spares stay bound for the next one: a kill
    // then must leave the map as found, or a map loaded since as loaded.
    QFETCH(bool, layoutSwitched);
    const QByteArray layout = CurrentLayout();
    const QByteArray mapBefore = KeymapDump(display_);
    const QString text = QStringLiteral("ÀÉÈÇÙÑØÅÆÞ ¤¸·´¯ ±²³");
    const qsizetype linesBefore = field_->Lines().size();
    QProcess typist;
    StartTypist(typist, text);
    QTRY_COMPARE_WITH_TIMEOUT(field_->Lines().size(), linesBefore + 1, 20000);
    QCOMPARE(field_->Lines().last(), text.toUtf8());
    QVERIFY(KeymapDump(display_) != mapBefore); // kept
    QByteArray expected = mapBefore;
    if (layoutSwitched) {
        QVERIFY(SetLayout(layout == "de" ? "us" : "de"));
        expected = KeymapDump(display_);
    }
    ::kill(static_cast<pid_t>(typist.processId()), SIGKILL);
    QElapsedTimer sinceKill;
    sinceKill.start();
    QVERIFY(typist.waitForFinished(10000));
    QTRY_VERIFY_WITH_TIMEOUT(KeymapDump(display_) == expected, 10000);
    qInfo("repaired %lld ms after the kill", static_cast<long long>(sinceKill.elapsed()));
    QCOMPARE(KeysDown(display_), QList<int>());
    // And it stays so: nothing else is changed later.
    QTest::qWait(500);
    QCOMPARE(KeymapDump(display_), expected);
    QVERIFY(SetLayout(layout));
}

QTEST_MAIN(KeyboardGuardTest)
#include "KeyboardGuardTest.moc"
