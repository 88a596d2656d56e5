// What the X11 synthesizer alone does, beyond what every typist must
// (TypistContract): its own windows told from others, the user's modifiers,
// the spare keycodes it binds (given back after each text or kept), layout
// and group switches, a stop by its destruction, two typists taking turns.
// Types into a separate Qt field and compares the bytes that arrive; the
// keyboard map, the keys held and the modifiers must be as before. Runs on a
// desktop of its own, US or French map.
#include <QElapsedTimer>
#include <QFile>
#include <algorithm>
#include <QProcess>
#include <csignal>
#include <QTemporaryDir>
#include <QTest>
#include <QWidget>
#include <memory>

#include "../IdleWatch.hpp"
#include "../InjectedTexts.hpp"
#include "KeyboardState.hpp"
#include "X11Bench.hpp"
#include "platform/x11/X11KeystrokeSynthesizer.hpp"

// Xlib last: its macros clash with Qt names.
#include <X11/XKBlib.h>
#include <X11/Xatom.h>
#include <X11/Xlib.h>
#include <X11/extensions/XTest.h>
#include <X11/keysym.h>

using glypher::shell::X11KeystrokeOptions;
using glypher::shell::X11KeystrokeSynthesizer;
using glypher::shell::TypingAvailability;
using glypher::shell::TypingEnd;
using glypher::shell::TypingReport;
using namespace glypher::shell::test;


class X11InjectionTest : public QObject {
    Q_OBJECT

private slots:
    void initTestCase();
    void focusIsOutsideTellsOwnWindowsFromOthers();
    void capsLockNeitherChangesTextNorStaysLifted();
    void waitsForTheUsersShiftToBeReleased();
    void givesUpWhenAModifierStaysHeld();
    void restoresTheMapWhenStoppedHalfWay();
    void withoutSpareKeycodesLeavesOutTheTextAndItsEnter();
    void keptSparesServeLaterTextsAndGoBackAtTheEnd();
    void switchedLayoutStopsTypingAndStaysAsLoaded();
    void switchedGroupStopsTypingWithoutEnter();
    void keptSparesSurviveALayoutSwitchBetweenTexts_data();
    void keptSparesSurviveALayoutSwitchBetweenTexts();
    void twoTypistsTakeTurns();

private:
    // Enter on the partial line a stopped text left in the receiver; returns it.
    QByteArray FlushPartialLine();

    X11Bench bench_;
    Display* display_ = nullptr;
    Receiver* field_ = nullptr;
    WId receiverWindow_ = 0;
    X11KeystrokeSynthesizer* synthesizer_ = nullptr;
    IdleWatch idle_;
};

namespace {

// The active group (layout) of a map with several, as a layout switcher sets it.
void LockGroup(Display* display, unsigned group)
{
    // XSync waits until the server has handled the request, so other connections, the typist's
    // among them, find the new group when this returns.
    XkbLockGroup(display, XkbUseCoreKbd, group);
    XSync(display, False);
}

unsigned ActiveGroup(Display* display)
{
    XkbStateRec state {};
    XkbGetState(display, XkbUseCoreKbd, &state);
    // The locked group is what LockGroup sets; it is 0 for the first layout and 1 for the second.
    return state.locked_group;
}

} // namespace

void X11InjectionTest::initTestCase()
{
    bench_.Start();
    QVERIFY(!QTest::currentTestFailed());
    display_ = bench_.XDisplay();
    field_ = &bench_.Field();
    receiverWindow_ = field_->Window();
    synthesizer_ = &bench_.Synthesizer();
    idle_.Watch(*synthesizer_);
}

void X11InjectionTest::focusIsOutsideTellsOwnWindowsFromOthers()
{
    QVERIFY(!synthesizer_->FocusIsOutside({receiverWindow_}));
    // With no windows named as the caller's own, the focused receiver counts as outside.
    QVERIFY(synthesizer_->FocusIsOutside({}));
    // The window manager's frame around the focused window counts as inside.
    Window root = None, parent = None, *children = nullptr;
    unsigned count = 0;
    // Asks for the receiver's parent window. The list of children comes along, has to be freed
    // with XFree, and is null if there are none.
    QVERIFY(XQueryTree(display_, static_cast<Window>(receiverWindow_), &root, &parent, &children, &count));
    if (children != nullptr)
        XFree(children);
    // Needs a window manager that puts windows into frames; without one the parent would be the
    // root window and the next check would prove nothing.
    QVERIFY(parent != root);
    QVERIFY(!synthesizer_->FocusIsOutside({static_cast<WId>(parent)}));
    // Focus parked on no window, or on the window manager's own: keys would
    // be lost, so not outside yet.
    Atom type = None;
    int format = 0;
    unsigned long items = 0, remaining = 0;
    unsigned char* data = nullptr;
    // The window manager announces itself through this property on the root window. Its value is a
    // single window number, so one item is asked for.
    XGetWindowProperty(display_, root, XInternAtom(display_, "_NET_SUPPORTING_WM_CHECK", False), 0, 1, False,
                       XA_WINDOW, &type, &format, &items, &remaining, &data);
    QVERIFY(data != nullptr && items == 1);
    const Window windowManager = *reinterpret_cast<Window*>(data);
    XFree(data);
    for (const Window parking : {windowManager, static_cast<Window>(None), root}) {
        XSetInputFocus(display_, parking, RevertToNone, CurrentTime);
        XSync(display_, False);
        QVERIFY2(!synthesizer_->FocusIsOutside({receiverWindow_}), QByteArray::number(qulonglong(parking)).constData());
    }
    XSetInputFocus(display_, static_cast<Window>(receiverWindow_), RevertToParent, CurrentTime);
    XSync(display_, False);
    // Waits for the focus to be back on the receiver: only a real window counts as outside an
    // empty list, a parked focus does not.
    QTRY_VERIFY_WITH_TIMEOUT(synthesizer_->FocusIsOutside({}), 5000);

    // A new window takes the focus from the receiver.
    QWidget other;
    other.show();
    QVERIFY(QTest::qWaitForWindowActive(&other));
    QTRY_VERIFY_WITH_TIMEOUT(synthesizer_->FocusIsOutside({receiverWindow_}), 10000);
    // Naming both windows as the caller's own makes the newly focused one count as inside.
    QVERIFY(!synthesizer_->FocusIsOutside({receiverWindow_, other.winId()}));
    other.close();
    QTRY_VERIFY_WITH_TIMEOUT(!synthesizer_->FocusIsOutside({receiverWindow_}), 10000);
}

void X11InjectionTest::capsLockNeitherChangesTextNorStaysLifted()
{
    XkbLockModifiers(display_, XkbUseCoreKbd, LockMask, LockMask);
    XSync(display_, False);
    TypeAndCompare(bench_, idle_, *field_, QStringLiteral("Bonjour ÑØ ça va ? ¯`·.¸"));
    XkbStateRec state {};
    XkbGetState(display_, XkbUseCoreKbd, &state);
    QCOMPARE(state.locked_mods & LockMask, static_cast<unsigned>(LockMask));
    XkbLockModifiers(display_, XkbUseCoreKbd, LockMask, 0);
    XSync(display_, False);
}

void X11InjectionTest::waitsForTheUsersShiftToBeReleased()
{
    const KeyCode shift = XKeysymToKeycode(display_, XK_Shift_L);
    const qsizetype linesBefore = field_->Lines().size();
    XTestFakeKeyEvent(display_, shift, True, CurrentTime);
    XSync(display_, False);
    QVERIFY(synthesizer_->TypeText(QStringLiteral(" abc ¤ def")));
    QVERIFY(synthesizer_->PressEnter());
    QTest::qWait(300);
    XTestFakeKeyEvent(display_, shift, False, CurrentTime);
    XSync(display_, False);
    QCOMPARE(idle_.After(idle_.Count()).problem, TypingEnd::Completed);
    QTRY_COMPARE_WITH_TIMEOUT(field_->Lines().size(), linesBefore + 1, 10000);
    QCOMPARE(field_->Lines().last(), QByteArray(" abc ¤ def"));
    QCOMPARE(KeysDown(display_), QList<int>());
}

void X11InjectionTest::givesUpWhenAModifierStaysHeld()
{
    X11KeystrokeOptions options;
    options.modifierReleaseWait = std::chrono::milliseconds(200);
    X11KeystrokeSynthesizer impatient(options);
    TypingEnd failure = TypingEnd::Completed;
    bool idle = false;
    impatient.SetIdleHandler([&](const TypingReport& report) {
        failure = report.problem;
        idle = true;
    });
    const KeyCode control = XKeysymToKeycode(display_, XK_Control_L);
    const qsizetype linesBefore = field_->Lines().size();
    XTestFakeKeyEvent(display_, control, True, CurrentTime);
    XSync(display_, False);
    QVERIFY(impatient.TypeText(QStringLiteral(" nothing")));
    QVERIFY(impatient.PressEnter());
    QTRY_VERIFY_WITH_TIMEOUT(idle, 10000);
    XTestFakeKeyEvent(display_, control, False, CurrentTime);
    XSync(display_, False);
    QCOMPARE(failure, TypingEnd::ModifierHeld);
    QCOMPARE(field_->Lines().size(), linesBefore);
    QCOMPARE(KeysDown(display_), QList<int>());
}

void X11InjectionTest::restoresTheMapWhenStoppedHalfWay()
{
    const QByteArray mapBefore = KeymapDump(display_);
    const QByteArray modifiersBefore = ModifierState(display_);
    QString text;
    for (char16_t c = 0xa1; c <= 0xff; ++c)
        text += QChar(c);
    text = text.repeated(2);
    {
        X11KeystrokeOptions options;
        options.keyDelay = std::chrono::milliseconds(2);
        X11KeystrokeSynthesizer stopped(options);
        QVERIFY(stopped.TypeText(text));
        // Past the first map change, well before the end (at least 380 events of 2 ms).
        QTest::qWait(400);
    }
    QCOMPARE(KeysDown(display_), QList<int>());
    QCOMPARE(ModifierState(display_), modifiersBefore);
    QCOMPARE(KeymapDump(display_), mapBefore);
    // Send the partial line off so that the next texts start afresh.
    const qsizetype linesBefore = field_->Lines().size();
    QVERIFY(synthesizer_->PressEnter());
    QTRY_COMPARE_WITH_TIMEOUT(field_->Lines().size(), linesBefore + 1, 10000);
    const QByteArray partial = field_->Lines().last();
    QVERIFY2(partial.size() < text.toUtf8().size(), partial.constData());
    QVERIFY(text.toUtf8().startsWith(partial));
}

void X11InjectionTest::withoutSpareKeycodesLeavesOutTheTextAndItsEnter()
{
    // Take every spare keycode, as another program might.
    const QList<int> taken = TakeEverySpareKeycode(display_);
    QVERIFY(!taken.isEmpty());
    const qsizetype linesBefore = field_->Lines().size();
    X11KeystrokeSynthesizer cramped;
    TypingEnd failure = TypingEnd::Completed;
    int idle = 0;
    cramped.SetIdleHandler([&](const TypingReport& report) {
        failure = report.problem;
        ++idle;
    });
    QVERIFY(cramped.TypeText(QStringLiteral(" ✓ sans touche")));
    QVERIFY(cramped.PressEnter());
    QTRY_VERIFY_WITH_TIMEOUT(idle > 0, 30000);
    const TypingEnd leftOut = failure;
    // Its Enter went with it: no empty line reaches the chat. The next pass
    // is typed, alone on its line.
    QVERIFY(cramped.TypeText(QStringLiteral(" la suite")));
    QVERIFY(cramped.PressEnter());
    QTRY_VERIFY_WITH_TIMEOUT(idle > 1, 30000);
    QTRY_VERIFY_WITH_TIMEOUT(field_->Lines().size() > linesBefore, 10000);
    QTest::qWait(200);
    GiveSpareKeycodesBack(display_, taken);
    QCOMPARE(leftOut, TypingEnd::NoKeyForCharacter);
    QCOMPARE(field_->Lines().mid(linesBefore), QList<QByteArray> {QByteArray(" la suite")});
    QCOMPARE(KeysDown(display_), QList<int>());
}

QByteArray X11InjectionTest::FlushPartialLine()
{
    const qsizetype linesBefore = field_->Lines().size();
    if (!synthesizer_->PressEnter())
        return "(refused)";
    idle_.After(idle_.Count());
    [&] { QTRY_COMPARE_WITH_TIMEOUT(field_->Lines().size(), linesBefore + 1, 10000); }();
    return field_->Lines().value(linesBefore);
}

void X11InjectionTest::keptSparesServeLaterTextsAndGoBackAtTheEnd()
{
    const QByteArray mapBefore = KeymapDump(display_);
    const QByteArray modifiersBefore = ModifierState(display_);
    X11KeystrokeSynthesizer keeping; // the tool's own settings
    TypingEnd failure = TypingEnd::Completed;
    int idle = 0;
    keeping.SetIdleHandler([&](const TypingReport& report) {
        failure = report.problem;
        ++idle;
    });
    auto type = [&](const QString& text) {
        const qsizetype linesBefore = field_->Lines().size();
        const int idleBefore = idle;
        QVERIFY(keeping.TypeText(QStringLiteral(" ") + text));
        QVERIFY(keeping.PressEnter());
        QTRY_VERIFY_WITH_TIMEOUT(idle > idleBefore, 60000);
        QCOMPARE(failure, TypingEnd::Completed);
        QTRY_COMPARE_WITH_TIMEOUT(field_->Lines().size(), linesBefore + 1, 10000);
        QCOMPARE(field_->Lines().last(), (QStringLiteral(" ") + text).toUtf8());
        QCOMPARE(KeysDown(display_), QList<int>());
        QCOMPARE(ModifierState(display_), modifiersBefore);
    };
    for (const auto& [name, text] : InjectedTexts()) {
        type(text);
        if (QTest::currentTestFailed())
            QFAIL(name.constData());
    }
    // A text whose characters are all bound already changes nothing.
    const QString wave = InjectedTexts().first().second;
    type(wave);
    const QByteArray mapWithOurs = KeymapDump(display_);
    QVERIFY(mapWithOurs != mapBefore);
    type(wave);
    QCOMPARE(KeymapDump(display_), mapWithOurs);
    // Only keycodes that were empty hold anything new.
    const QList<QByteArray> before = mapBefore.split('\n');
    const QList<QByteArray> now = mapWithOurs.split('\n');
    QCOMPARE(now.size(), before.size());
    for (qsizetype i = 0; i < before.size(); ++i) {
        if (before[i] == now[i])
            continue;
        const QList<QByteArray> fields = before[i].split(' ');
        const bool wasEmpty = before[i].startsWith("xkb ")
            ? fields.value(2) == "g0"
            : before[i].contains(':') && fields.mid(1).count("0") == fields.size() - 1;
        QVERIFY2(wasEmpty, before[i].constData());
    }
    keeping.StopAndRestore();
    QCOMPARE(KeysDown(display_), QList<int>());
    QCOMPARE(KeymapDump(display_), mapBefore);
    // Typing goes on after that, and the map goes back again at the end.
    type(QStringLiteral("encore ÞØ"));
}

void X11InjectionTest::switchedLayoutStopsTypingAndStaysAsLoaded()
{
    const QByteArray layout = CurrentLayout();
    const QByteArray other = layout == "de" ? "us" : "de";
    QVERIFY(SetLayout(other));
    const QByteArray otherMap = KeymapDump(display_);
    QVERIFY(SetLayout(layout));
    for (const bool keep : {false, true}) {
        const QByteArray mapBefore = KeymapDump(display_);
        X11KeystrokeOptions options;
        options.keepBindings = keep;
        X11KeystrokeSynthesizer typist(options);
        TypingReport report;
        bool idle = false;
        typist.SetIdleHandler([&](const TypingReport& r) {
            report = r;
            idle = true;
        });
        const qsizetype linesBefore = field_->Lines().size();
        const QString text = LongOffLayoutText(3000);
        QVERIFY(typist.TypeText(text));
        QVERIFY(typist.PressEnter());
        QTRY_VERIFY_WITH_TIMEOUT(KeymapDump(display_) != mapBefore, 10000);
        QVERIFY(SetLayout(other));
        QTRY_VERIFY_WITH_TIMEOUT(idle, 20000);
        QCOMPARE(report.problem, TypingEnd::KeymapChangedMeanwhile);
        QVERIFY(report.typedCharacters < report.queuedCharacters);
        QCOMPARE(report.queuedCharacters, 3000);
        QCOMPARE(field_->Lines().size(), linesBefore); // no Enter
        QCOMPARE(KeysDown(display_), QList<int>());
        // The new map is left exactly as it was loaded, AltGr included.
        QCOMPARE(KeymapDump(display_), otherMap);
        typist.StopAndRestore();
        QCOMPARE(KeymapDump(display_), otherMap);
        QVERIFY(SetLayout(layout));
        FlushPartialLine();
        if (QTest::currentTestFailed())
            QFAIL(keep ? "keeping the spares" : "giving them back after every text");
    }
}

void X11InjectionTest::switchedGroupStopsTypingWithoutEnter()
{
    // A map with two layouts; a switcher (or a desktop that keeps one layout
    // per window) makes the second one active mid-typing.
    const QByteArray layout = CurrentLayout();
    const QByteArray other = layout == "de" ? "us" : "de";
    QVERIFY(QProcess::execute(QStringLiteral("setxkbmap"),
                              {QStringLiteral("-layout"), QString::fromLatin1(layout + ',' + other)})
            == 0);
    const QByteArray mapBefore = KeymapDump(display_);
    X11KeystrokeSynthesizer typist;
    TypingReport report;
    bool idle = false;
    typist.SetIdleHandler([&](const TypingReport& r) {
        report = r;
        idle = true;
    });
    const qsizetype linesBefore = field_->Lines().size();
    // Letters on both layouts, but not on the same keys (y and z swap).
    QString text;
    while (text.size() < 3000)
        text += QStringLiteral("yzYZ ¤ äöü ");
    QVERIFY(typist.TypeText(text));
    QVERIFY(typist.PressEnter());
    QTRY_VERIFY_WITH_TIMEOUT(KeymapDump(display_) != mapBefore, 10000);
    LockGroup(display_, 1);
    QTRY_VERIFY_WITH_TIMEOUT(idle, 20000);
    QCOMPARE(report.problem, TypingEnd::KeymapChangedMeanwhile);
    QVERIFY(report.typedCharacters < report.queuedCharacters);
    QCOMPARE(field_->Lines().size(), linesBefore); // no Enter
    QCOMPARE(KeysDown(display_), QList<int>());
    typist.StopAndRestore();
    QCOMPARE(KeymapDump(display_), mapBefore);
    QCOMPARE(ActiveGroup(display_), 1u); // the user's choice stays
    LockGroup(display_, 0);
    const QByteArray partial = FlushPartialLine();
    // What went out before the switch is exact.
    QVERIFY2(text.toUtf8().startsWith(partial.left(partial.size() - 8)), partial.right(40).constData());
    QVERIFY(SetLayout(layout));
}

void X11InjectionTest::keptSparesSurviveALayoutSwitchBetweenTexts_data()
{
    // A new map loaded (setxkbmap), or another group of a map with two
    // layouts made active (what a layout switcher on the panel does).
    QTest::addColumn<bool>("newMap");
    QTest::newRow("another map loaded") << true;
    QTest::newRow("another group of the same map") << false;
}

void X11InjectionTest::keptSparesSurviveALayoutSwitchBetweenTexts()
{
    QFETCH(bool, newMap);
    const QByteArray layout = CurrentLayout();
    const QByteArray other = layout == "de" ? "us" : "de";
    if (!newMap)
        QVERIFY(QProcess::execute(QStringLiteral("setxkbmap"), {QStringLiteral("-layout"),
                                                                QString::fromLatin1(layout + ',' + other)})
                == 0);
    const QByteArray mapBefore = KeymapDump(display_);
    X11KeystrokeSynthesizer keeping; // the tool's own settings: spares kept between texts
    TypingReport report;
    int idle = 0;
    keeping.SetIdleHandler([&](const TypingReport& r) {
        report = r;
        ++idle;
    });
    auto type = [&](const QString& text) {
        const qsizetype linesBefore = field_->Lines().size();
        const int idleBefore = idle;
        QVERIFY(keeping.TypeText(QStringLiteral(" ") + text));
        QVERIFY(keeping.PressEnter());
        QTRY_VERIFY_WITH_TIMEOUT(idle > idleBefore, 60000);
        QCOMPARE(report.problem, TypingEnd::Completed);
        QTRY_COMPARE_WITH_TIMEOUT(field_->Lines().size(), linesBefore + 1, 10000);
        QCOMPARE(field_->Lines().last(), (QStringLiteral(" ") + text).toUtf8());
        QCOMPARE(KeysDown(display_), QList<int>());
    };
    // Characters off both maps, and some on one of them only (ä ö ü ß on the
    // German one, @ { } [ ] reached there with AltGr).
    const QString first = QStringLiteral("¸.·´¯`·.¸ ÞØ äöüß @{}[] ¤ÑÅ");
    type(first);
    const QByteArray mapWithOurs = KeymapDump(display_);
    QVERIFY(mapWithOurs != mapBefore);
    // The map the keyboard must be left with: the new one as it was loaded,
    // or, after a group switch (which changes no key), the one found.
    QByteArray expected = mapBefore;
    if (newMap) {
        QVERIFY(SetLayout(other));
        expected = KeymapDump(display_);
        QVERIFY(expected != mapWithOurs);
    } else {
        LockGroup(display_, 1);
    }
    type(first);
    type(QStringLiteral("encore ¤ ÞØ äöüß @ ±²³ «»"));
    keeping.StopAndRestore();
    QCOMPARE(KeysDown(display_), QList<int>());
    // Given back are the keys that still held ours, and only they: what we
    // bound after the switch goes, what the new map put there stays, AltGr
    // included.
    QCOMPARE(KeymapDump(display_), expected);
    if (!newMap)
        QCOMPARE(ActiveGroup(display_), 1u);
    LockGroup(display_, 0);
    QVERIFY(SetLayout(layout));
}

void X11InjectionTest::twoTypistsTakeTurns()
{
    const QByteArray mapBefore = KeymapDump(display_);
    const qsizetype linesBefore = field_->Lines().size();
    // Each needs more spares than there are: both change the map again and again.
    QString first;
    QString second;
    for (int i = 0; i < 2000; ++i) {
        first += QChar(char16_t(0xa1 + (i * 7) % 95));
        second += QChar(char16_t(0x100 + (i * 11) % 0x7f));
    }
    X11KeystrokeSynthesizer one;
    X11KeystrokeSynthesizer two;
    int idle = 0;
    TypingEnd failure = TypingEnd::Completed;
    for (X11KeystrokeSynthesizer* typist : {&one, &two})
        typist->SetIdleHandler([&](const TypingReport& report) {
            ++idle;
            if (failure == TypingEnd::Completed)
                failure = report.problem;
        });
    QVERIFY(one.TypeText(QStringLiteral(" ") + first));
    QVERIFY(two.TypeText(QStringLiteral(" ") + second));
    QVERIFY(one.PressEnter());
    QVERIFY(two.PressEnter());
    QTRY_VERIFY_WITH_TIMEOUT(idle == 2, 60000);
    QCOMPARE(failure, TypingEnd::Completed);
    QTRY_COMPARE_WITH_TIMEOUT(field_->Lines().size(), linesBefore + 2, 10000);
    QList<QByteArray> lines = field_->Lines().mid(linesBefore);
    std::sort(lines.begin(), lines.end());
    QList<QByteArray> expected {(QStringLiteral(" ") + first).toUtf8(), (QStringLiteral(" ") + second).toUtf8()};
    std::sort(expected.begin(), expected.end());
    QCOMPARE(lines, expected);
    one.StopAndRestore();
    two.StopAndRestore();
    QCOMPARE(KeysDown(display_), QList<int>());
    QCOMPARE(KeymapDump(display_), mapBefore);
}

QTEST_MAIN(X11InjectionTest)
#include "X11InjectionTest.moc"
