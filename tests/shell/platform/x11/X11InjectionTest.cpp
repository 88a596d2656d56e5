// Types the tool's texts with the real X11 synthesizer into a separate
// receiving program (a Qt text field, then a terminal) and compares the bytes
// that arrive; after each text the keyboard map, the keys held and the
// modifiers must be as before. Runs on a desktop of its own, US or French map.
#include <QElapsedTimer>
#include <QFile>
#include <algorithm>
#include <QProcess>
#include <csignal>
#include <QTemporaryDir>
#include <QTest>
#include <QWidget>
#include <memory>

#include "KeyboardState.hpp"
#include "glypher/DecorationState.hpp"
#include "glypher/Drawings.hpp"
#include "glypher/Random.hpp"
#include "glypher/Smileys.hpp"
#include "glypher/Translators.hpp"
#include "glypher/Waves.hpp"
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

namespace {

QString ToQString(glypher::TextView text)
{
    return QString::fromUcs4(text.data(), static_cast<qsizetype>(text.size()));
}

QString Translated(const glypher::TranslationResult& result)
{
    return ToQString(std::get<glypher::Text>(result));
}

constexpr char32_t Fox[] = U"The quick brown fox jumps over the lazy dog!";

// The texts a user can inject, and a few that stress the map handling.
QList<std::pair<QByteArray, QString>> InjectedTexts()
{
    QList<std::pair<QByteArray, QString>> texts;
    for (int i = 0; i < glypher::WaveCount; ++i) {
        glypher::DecorationState state;
        state.SetMessage(U"Salut à tous");
        state.SetLeftOrnament(glypher::Text(glypher::WaveTable[static_cast<std::size_t>(i)].Left));
        texts.append({"wave " + QByteArray::number(i + 1), ToQString(state.Result())});
    }
    for (const std::uint64_t seed : {1u, 2u, 3u}) {
        glypher::DecorationState state;
        state.SetMessage(U"coucou");
        auto random = glypher::PseudoRandom::FromFixedSeed(seed);
        glypher::AddSmileys(state, random);
        texts.append({"smiley " + QByteArray::number(seed), ToQString(state.Result())});
        state.SetCwcMode(seed == 2);
        glypher::AddDrawings(state, random);
        texts.append({"drawing " + QByteArray::number(seed), ToQString(state.Result())});
    }
    auto random = glypher::PseudoRandom::FromFixedSeed(42);
    texts.append({"scramble case", Translated(glypher::ScrambleCase(Fox, random))});
    texts.append({"leet speak", Translated(glypher::LeetSpeak(Fox, random))});
    texts.append({"notation characters", QStringLiteral("a+b ^c %d ~e (f) {g} [h] +^%~(){}[]")});
    texts.append({"empty", QString()});
    texts.append({"leading space", QStringLiteral(" déjà")});
    texts.append({"capitals without their lower case", QStringLiteral("ÑØÅÆÞ ÀÉÈÇÙ")});
    QString latin1;
    for (char16_t c = 0x21; c < 0x7f; ++c)
        latin1 += QChar(c);
    for (char16_t c = 0xa0; c <= 0xff; ++c)
        latin1 += QChar(c);
    texts.append({"every printable Latin-1 character (several map changes)", latin1});
    texts.append({"beyond Latin-1", QStringLiteral("5 € — “ok” ✓ 😀")});
    return texts;
}

// A receiving program and the lines it has written.
class Receiver {
public:
    bool Start(const QString& program, const QStringList& arguments, const QString& outputPath)
    {
        output_ = outputPath;
        process_.setProcessChannelMode(QProcess::ForwardedErrorChannel);
        process_.start(program, arguments);
        return process_.waitForStarted(10000);
    }
    QProcess& Process() { return process_; }
    QList<QByteArray> Lines() const
    {
        QFile file(output_);
        if (!file.open(QIODevice::ReadOnly))
            return {};
        QList<QByteArray> lines = file.readAll().split('\n');
        lines.removeLast(); // after the last "\n"
        return lines;
    }
    ~Receiver()
    {
        process_.kill();
        process_.waitForFinished(5000);
    }

private:
    QProcess process_;
    QString output_;
};

} // namespace

class X11InjectionTest : public QObject {
    Q_OBJECT

private slots:
    void initTestCase();
    void cleanupTestCase();
    void focusIsOutsideTellsOwnWindowsFromOthers();
    void refusesControlCharactersAsAWhole();
    void typesEveryTextExactly_data();
    void typesEveryTextExactly();
    void capsLockNeitherChangesTextNorStaysLifted();
    void waitsForTheUsersShiftToBeReleased();
    void givesUpWhenAModifierStaysHeld();
    void queuedTextsArriveInOrder();
    void restoresTheMapWhenStoppedHalfWay();
    void withoutSpareKeycodesLeavesOutTheTextAndItsEnter();
    void keptSparesServeLaterTextsAndGoBackAtTheEnd();
    void switchedLayoutStopsTypingAndStaysAsLoaded();
    void switchedGroupStopsTypingWithoutEnter();
    void keptSparesSurviveALayoutSwitchBetweenTexts_data();
    void keptSparesSurviveALayoutSwitchBetweenTexts();
    void movedFocusStopsTypingWithoutEnter_data();
    void movedFocusStopsTypingWithoutEnter();
    void twoTypistsTakeTurns();
    void killedTypistIsRepairedByItsGuard_data();
    void killedTypistIsRepairedByItsGuard();
    void killedIdleTypistKeepingSparesIsRepaired_data();
    void killedIdleTypistKeepingSparesIsRepaired();
    void terminalReceivesEveryTextExactly();

private:
    void TypeAndCompare(Receiver& receiver, const QString& text);
    TypingEnd WaitIdle();
    // Enter on the partial line a stopped text left in the receiver; returns it.
    QByteArray FlushPartialLine();

    QTemporaryDir dir_;
    Display* display_ = nullptr;
    Receiver receiver_;
    WId receiverWindow_ = 0;
    std::unique_ptr<X11KeystrokeSynthesizer> synthesizer_;
    int idleCount_ = 0;
    TypingEnd lastProblem_ = TypingEnd::Completed;
    TypingReport lastReport_;
};

namespace {

// A long text, all of it off the US map and much of it off the French one.
QString LongOffMapText(int length)
{
    QString text;
    for (int i = 0; text.size() < length; ++i)
        text += QChar(char16_t(0xa1 + i % 95));
    return text;
}

QByteArray CurrentLayout()
{
    QProcess query;
    query.start(QStringLiteral("setxkbmap"), {QStringLiteral("-query")});
    query.waitForFinished(10000);
    for (const QByteArray& line : query.readAllStandardOutput().split('\n'))
        if (line.startsWith("layout:"))
            return line.mid(7).trimmed();
    return "us";
}

bool SetLayout(const QByteArray& layout)
{
    return QProcess::execute(QStringLiteral("setxkbmap"), {QString::fromLatin1(layout)}) == 0;
}

// The active group (layout) of a map with several, as a layout switcher sets it.
void LockGroup(Display* display, unsigned group)
{
    XkbLockGroup(display, XkbUseCoreKbd, group);
    XSync(display, False);
}

unsigned ActiveGroup(Display* display)
{
    XkbStateRec state {};
    XkbGetState(display, XkbUseCoreKbd, &state);
    return state.locked_group;
}

} // namespace

void X11InjectionTest::initTestCase()
{
    display_ = XOpenDisplay(nullptr);
    QVERIFY(display_ != nullptr);
    // Spares given back after every text, so that each comparison below sees
    // the map as it was; keeping them is tested on its own.
    X11KeystrokeOptions perText;
    perText.keepBindings = false;
    synthesizer_ = std::make_unique<X11KeystrokeSynthesizer>(perText);
    QCOMPARE(synthesizer_->Availability(), TypingAvailability::Available);
    synthesizer_->SetIdleHandler([this](const TypingReport& report) {
        ++idleCount_;
        lastProblem_ = report.problem;
        lastReport_ = report;
    });
    QVERIFY(receiver_.Start(QStringLiteral(GLYPHER_RECEIVER), {dir_.filePath(QStringLiteral("qt.txt"))},
                            dir_.filePath(QStringLiteral("qt.txt"))));
    QVERIFY(receiver_.Process().waitForReadyRead(20000));
    const QByteArray ready = receiver_.Process().readLine().trimmed();
    QVERIFY2(ready.startsWith("ready "), ready.constData());
    receiverWindow_ = static_cast<WId>(ready.mid(6).toULongLong());
    QTRY_VERIFY_WITH_TIMEOUT(!synthesizer_->FocusIsOutside({receiverWindow_}), 10000);
}

void X11InjectionTest::cleanupTestCase()
{
    synthesizer_.reset();
    if (display_ != nullptr)
        XCloseDisplay(display_);
}

TypingEnd X11InjectionTest::WaitIdle()
{
    const int before = idleCount_;
    [&] { QTRY_VERIFY_WITH_TIMEOUT(idleCount_ > before, 60000); }();
    return lastProblem_;
}

void X11InjectionTest::TypeAndCompare(Receiver& receiver, const QString& text)
{
    const QByteArray mapBefore = glypher::test::KeymapDump(display_);
    const QByteArray modifiersBefore = glypher::test::ModifierState(display_);
    const qsizetype linesBefore = receiver.Lines().size();
    const int idleBefore = idleCount_;
    QVERIFY(synthesizer_->TypeText(QStringLiteral(" ") + text));
    QVERIFY(synthesizer_->PressEnter());
    QTRY_VERIFY_WITH_TIMEOUT(idleCount_ > idleBefore, 60000);
    QCOMPARE(lastProblem_, TypingEnd::Completed);
    QTRY_COMPARE_WITH_TIMEOUT(receiver.Lines().size(), linesBefore + 1, 10000);
    QCOMPARE(receiver.Lines().last(), (QStringLiteral(" ") + text).toUtf8());
    QCOMPARE(glypher::test::KeysDown(display_), QList<int>());
    QCOMPARE(glypher::test::ModifierState(display_), modifiersBefore);
    QCOMPARE(glypher::test::KeymapDump(display_), mapBefore);
}

void X11InjectionTest::focusIsOutsideTellsOwnWindowsFromOthers()
{
    QVERIFY(!synthesizer_->FocusIsOutside({receiverWindow_}));
    QVERIFY(synthesizer_->FocusIsOutside({}));
    // The window manager's frame around the focused window counts as inside.
    Window root = None, parent = None, *children = nullptr;
    unsigned count = 0;
    QVERIFY(XQueryTree(display_, static_cast<Window>(receiverWindow_), &root, &parent, &children, &count));
    if (children != nullptr)
        XFree(children);
    QVERIFY(parent != root);
    QVERIFY(!synthesizer_->FocusIsOutside({static_cast<WId>(parent)}));
    // Focus parked on no window, or on the window manager's own: keys would
    // be lost, so not outside yet.
    Atom type = None;
    int format = 0;
    unsigned long items = 0, remaining = 0;
    unsigned char* data = nullptr;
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
    QTRY_VERIFY_WITH_TIMEOUT(synthesizer_->FocusIsOutside({}), 5000);

    // A new window takes the focus from the receiver.
    QWidget other;
    other.show();
    QVERIFY(QTest::qWaitForWindowActive(&other));
    QTRY_VERIFY_WITH_TIMEOUT(synthesizer_->FocusIsOutside({receiverWindow_}), 10000);
    QVERIFY(!synthesizer_->FocusIsOutside({receiverWindow_, other.winId()}));
    other.close();
    QTRY_VERIFY_WITH_TIMEOUT(!synthesizer_->FocusIsOutside({receiverWindow_}), 10000);
}

void X11InjectionTest::refusesControlCharactersAsAWhole()
{
    const qsizetype linesBefore = receiver_.Lines().size();
    QVERIFY(!synthesizer_->TypeText(QStringLiteral(" a\u0001b")));
    QVERIFY(!synthesizer_->TypeText(QStringLiteral(" a\u0085b")));
    TypeAndCompare(receiver_, QStringLiteral("après"));
    QCOMPARE(receiver_.Lines().size(), linesBefore + 1);
}

void X11InjectionTest::typesEveryTextExactly_data()
{
    QTest::addColumn<QString>("text");
    for (const auto& [name, text] : InjectedTexts())
        QTest::newRow(name.constData()) << text;
}

void X11InjectionTest::typesEveryTextExactly()
{
    QFETCH(QString, text);
    TypeAndCompare(receiver_, text);
}

void X11InjectionTest::capsLockNeitherChangesTextNorStaysLifted()
{
    XkbLockModifiers(display_, XkbUseCoreKbd, LockMask, LockMask);
    XSync(display_, False);
    TypeAndCompare(receiver_, QStringLiteral("Bonjour ÑØ ça va ? ¯`·.¸"));
    XkbStateRec state {};
    XkbGetState(display_, XkbUseCoreKbd, &state);
    QCOMPARE(state.locked_mods & LockMask, static_cast<unsigned>(LockMask));
    XkbLockModifiers(display_, XkbUseCoreKbd, LockMask, 0);
    XSync(display_, False);
}

void X11InjectionTest::waitsForTheUsersShiftToBeReleased()
{
    const KeyCode shift = XKeysymToKeycode(display_, XK_Shift_L);
    const qsizetype linesBefore = receiver_.Lines().size();
    XTestFakeKeyEvent(display_, shift, True, CurrentTime);
    XSync(display_, False);
    QVERIFY(synthesizer_->TypeText(QStringLiteral(" abc ¤ def")));
    QVERIFY(synthesizer_->PressEnter());
    QTest::qWait(300);
    XTestFakeKeyEvent(display_, shift, False, CurrentTime);
    XSync(display_, False);
    QCOMPARE(WaitIdle(), TypingEnd::Completed);
    QTRY_COMPARE_WITH_TIMEOUT(receiver_.Lines().size(), linesBefore + 1, 10000);
    QCOMPARE(receiver_.Lines().last(), QByteArray(" abc ¤ def"));
    QCOMPARE(glypher::test::KeysDown(display_), QList<int>());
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
    const qsizetype linesBefore = receiver_.Lines().size();
    XTestFakeKeyEvent(display_, control, True, CurrentTime);
    XSync(display_, False);
    QVERIFY(impatient.TypeText(QStringLiteral(" nothing")));
    QVERIFY(impatient.PressEnter());
    QTRY_VERIFY_WITH_TIMEOUT(idle, 10000);
    XTestFakeKeyEvent(display_, control, False, CurrentTime);
    XSync(display_, False);
    QCOMPARE(failure, TypingEnd::ModifierHeld);
    QCOMPARE(receiver_.Lines().size(), linesBefore);
    QCOMPARE(glypher::test::KeysDown(display_), QList<int>());
}

void X11InjectionTest::queuedTextsArriveInOrder()
{
    const QByteArray mapBefore = glypher::test::KeymapDump(display_);
    const qsizetype linesBefore = receiver_.Lines().size();
    const QStringList passes {QStringLiteral(" ¸.·´¯ un"), QStringLiteral(" deux ÞØ"), QStringLiteral(" trois «»")};
    for (const QString& pass : passes) {
        QVERIFY(synthesizer_->TypeText(pass));
        QVERIFY(synthesizer_->PressEnter());
    }
    QTRY_COMPARE_WITH_TIMEOUT(receiver_.Lines().size(), linesBefore + 3, 30000);
    QCOMPARE(WaitIdle(), TypingEnd::Completed);
    const QList<QByteArray> lines = receiver_.Lines().mid(linesBefore);
    for (qsizetype i = 0; i < passes.size(); ++i)
        QCOMPARE(lines[i], passes[i].toUtf8());
    QCOMPARE(glypher::test::KeymapDump(display_), mapBefore);
}

void X11InjectionTest::restoresTheMapWhenStoppedHalfWay()
{
    const QByteArray mapBefore = glypher::test::KeymapDump(display_);
    const QByteArray modifiersBefore = glypher::test::ModifierState(display_);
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
    QCOMPARE(glypher::test::KeysDown(display_), QList<int>());
    QCOMPARE(glypher::test::ModifierState(display_), modifiersBefore);
    QCOMPARE(glypher::test::KeymapDump(display_), mapBefore);
    // Send the partial line off so that the next texts start afresh.
    const qsizetype linesBefore = receiver_.Lines().size();
    QVERIFY(synthesizer_->PressEnter());
    QTRY_COMPARE_WITH_TIMEOUT(receiver_.Lines().size(), linesBefore + 1, 10000);
    const QByteArray partial = receiver_.Lines().last();
    QVERIFY2(partial.size() < text.toUtf8().size(), partial.constData());
    QVERIFY(text.toUtf8().startsWith(partial));
}

void X11InjectionTest::withoutSpareKeycodesLeavesOutTheTextAndItsEnter()
{
    // Take every spare keycode, as another program might.
    const QList<int> taken = glypher::test::TakeEverySpareKeycode(display_);
    QVERIFY(!taken.isEmpty());
    const qsizetype linesBefore = receiver_.Lines().size();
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
    QTRY_VERIFY_WITH_TIMEOUT(receiver_.Lines().size() > linesBefore, 10000);
    QTest::qWait(200);
    glypher::test::GiveSpareKeycodesBack(display_, taken);
    QCOMPARE(leftOut, TypingEnd::NoKeyForCharacter);
    QCOMPARE(receiver_.Lines().mid(linesBefore), QList<QByteArray> {QByteArray(" la suite")});
    QCOMPARE(glypher::test::KeysDown(display_), QList<int>());
}

QByteArray X11InjectionTest::FlushPartialLine()
{
    const qsizetype linesBefore = receiver_.Lines().size();
    if (!synthesizer_->PressEnter())
        return "(refused)";
    WaitIdle();
    [&] { QTRY_COMPARE_WITH_TIMEOUT(receiver_.Lines().size(), linesBefore + 1, 10000); }();
    return receiver_.Lines().value(linesBefore);
}

void X11InjectionTest::keptSparesServeLaterTextsAndGoBackAtTheEnd()
{
    const QByteArray mapBefore = glypher::test::KeymapDump(display_);
    const QByteArray modifiersBefore = glypher::test::ModifierState(display_);
    X11KeystrokeSynthesizer keeping; // the tool's own settings
    TypingEnd failure = TypingEnd::Completed;
    int idle = 0;
    keeping.SetIdleHandler([&](const TypingReport& report) {
        failure = report.problem;
        ++idle;
    });
    auto type = [&](const QString& text) {
        const qsizetype linesBefore = receiver_.Lines().size();
        const int idleBefore = idle;
        QVERIFY(keeping.TypeText(QStringLiteral(" ") + text));
        QVERIFY(keeping.PressEnter());
        QTRY_VERIFY_WITH_TIMEOUT(idle > idleBefore, 60000);
        QCOMPARE(failure, TypingEnd::Completed);
        QTRY_COMPARE_WITH_TIMEOUT(receiver_.Lines().size(), linesBefore + 1, 10000);
        QCOMPARE(receiver_.Lines().last(), (QStringLiteral(" ") + text).toUtf8());
        QCOMPARE(glypher::test::KeysDown(display_), QList<int>());
        QCOMPARE(glypher::test::ModifierState(display_), modifiersBefore);
    };
    for (const auto& [name, text] : InjectedTexts()) {
        type(text);
        if (QTest::currentTestFailed())
            QFAIL(name.constData());
    }
    // A text whose characters are all bound already changes nothing.
    const QString wave = InjectedTexts().first().second;
    type(wave);
    const QByteArray mapWithOurs = glypher::test::KeymapDump(display_);
    QVERIFY(mapWithOurs != mapBefore);
    type(wave);
    QCOMPARE(glypher::test::KeymapDump(display_), mapWithOurs);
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
    QCOMPARE(glypher::test::KeysDown(display_), QList<int>());
    QCOMPARE(glypher::test::KeymapDump(display_), mapBefore);
    // Typing goes on after that, and the map goes back again at the end.
    type(QStringLiteral("encore ÞØ"));
}

void X11InjectionTest::switchedLayoutStopsTypingAndStaysAsLoaded()
{
    const QByteArray layout = CurrentLayout();
    const QByteArray other = layout == "de" ? "us" : "de";
    QVERIFY(SetLayout(other));
    const QByteArray otherMap = glypher::test::KeymapDump(display_);
    QVERIFY(SetLayout(layout));
    for (const bool keep : {false, true}) {
        const QByteArray mapBefore = glypher::test::KeymapDump(display_);
        X11KeystrokeOptions options;
        options.keepBindings = keep;
        X11KeystrokeSynthesizer typist(options);
        TypingReport report;
        bool idle = false;
        typist.SetIdleHandler([&](const TypingReport& r) {
            report = r;
            idle = true;
        });
        const qsizetype linesBefore = receiver_.Lines().size();
        const QString text = LongOffMapText(3000);
        QVERIFY(typist.TypeText(text));
        QVERIFY(typist.PressEnter());
        QTRY_VERIFY_WITH_TIMEOUT(glypher::test::KeymapDump(display_) != mapBefore, 10000);
        QVERIFY(SetLayout(other));
        QTRY_VERIFY_WITH_TIMEOUT(idle, 20000);
        QCOMPARE(report.problem, TypingEnd::KeymapChangedMeanwhile);
        QVERIFY(report.typedCharacters < report.queuedCharacters);
        QCOMPARE(report.queuedCharacters, 3000);
        QCOMPARE(receiver_.Lines().size(), linesBefore); // no Enter
        QCOMPARE(glypher::test::KeysDown(display_), QList<int>());
        // The new map is left exactly as it was loaded, AltGr included.
        QCOMPARE(glypher::test::KeymapDump(display_), otherMap);
        typist.StopAndRestore();
        QCOMPARE(glypher::test::KeymapDump(display_), otherMap);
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
    const QByteArray mapBefore = glypher::test::KeymapDump(display_);
    X11KeystrokeSynthesizer typist;
    TypingReport report;
    bool idle = false;
    typist.SetIdleHandler([&](const TypingReport& r) {
        report = r;
        idle = true;
    });
    const qsizetype linesBefore = receiver_.Lines().size();
    // Letters on both layouts, but not on the same keys (y and z swap).
    QString text;
    while (text.size() < 3000)
        text += QStringLiteral("yzYZ ¤ äöü ");
    QVERIFY(typist.TypeText(text));
    QVERIFY(typist.PressEnter());
    QTRY_VERIFY_WITH_TIMEOUT(glypher::test::KeymapDump(display_) != mapBefore, 10000);
    LockGroup(display_, 1);
    QTRY_VERIFY_WITH_TIMEOUT(idle, 20000);
    QCOMPARE(report.problem, TypingEnd::KeymapChangedMeanwhile);
    QVERIFY(report.typedCharacters < report.queuedCharacters);
    QCOMPARE(receiver_.Lines().size(), linesBefore); // no Enter
    QCOMPARE(glypher::test::KeysDown(display_), QList<int>());
    typist.StopAndRestore();
    QCOMPARE(glypher::test::KeymapDump(display_), mapBefore);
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
    const QByteArray mapBefore = glypher::test::KeymapDump(display_);
    X11KeystrokeSynthesizer keeping; // the tool's own settings: spares kept between texts
    TypingReport report;
    int idle = 0;
    keeping.SetIdleHandler([&](const TypingReport& r) {
        report = r;
        ++idle;
    });
    auto type = [&](const QString& text) {
        const qsizetype linesBefore = receiver_.Lines().size();
        const int idleBefore = idle;
        QVERIFY(keeping.TypeText(QStringLiteral(" ") + text));
        QVERIFY(keeping.PressEnter());
        QTRY_VERIFY_WITH_TIMEOUT(idle > idleBefore, 60000);
        QCOMPARE(report.problem, TypingEnd::Completed);
        QTRY_COMPARE_WITH_TIMEOUT(receiver_.Lines().size(), linesBefore + 1, 10000);
        QCOMPARE(receiver_.Lines().last(), (QStringLiteral(" ") + text).toUtf8());
        QCOMPARE(glypher::test::KeysDown(display_), QList<int>());
    };
    // Characters off both maps, and some on one of them only (ä ö ü ß on the
    // German one, @ { } [ ] reached there with AltGr).
    const QString first = QStringLiteral("¸.·´¯`·.¸ ÞØ äöüß @{}[] ¤ÑÅ");
    type(first);
    const QByteArray mapWithOurs = glypher::test::KeymapDump(display_);
    QVERIFY(mapWithOurs != mapBefore);
    // The map the keyboard must be left with: the new one as it was loaded,
    // or, after a group switch (which changes no key), the one found.
    QByteArray expected = mapBefore;
    if (newMap) {
        QVERIFY(SetLayout(other));
        expected = glypher::test::KeymapDump(display_);
        QVERIFY(expected != mapWithOurs);
    } else {
        LockGroup(display_, 1);
    }
    type(first);
    type(QStringLiteral("encore ¤ ÞØ äöüß @ ±²³ «»"));
    keeping.StopAndRestore();
    QCOMPARE(glypher::test::KeysDown(display_), QList<int>());
    // Given back are the keys that still held ours, and only they: what we
    // bound after the switch goes, what the new map put there stays, AltGr
    // included.
    QCOMPARE(glypher::test::KeymapDump(display_), expected);
    if (!newMap)
        QCOMPARE(ActiveGroup(display_), 1u);
    LockGroup(display_, 0);
    QVERIFY(SetLayout(layout));
}

void X11InjectionTest::movedFocusStopsTypingWithoutEnter_data()
{
    QTest::addColumn<QString>("text");
    // Several runs: the window takes the focus at another moment each time.
    for (int run = 1; run <= 4; ++run) {
        QTest::addRow("off the map, run %d", run) << LongOffMapText(3000);
        QTest::addRow("on the map, run %d", run) << QString(3000, QLatin1Char('A'));
    }
}

void X11InjectionTest::movedFocusStopsTypingWithoutEnter()
{
    QFETCH(QString, text);
    const QByteArray mapBefore = glypher::test::KeymapDump(display_);
    const QByteArray modifiersBefore = glypher::test::ModifierState(display_);
    const qsizetype linesBefore = receiver_.Lines().size();
    const int idleBefore = idleCount_;
    long long typed = 0;
    QVERIFY(synthesizer_->TypeText(text));
    QVERIFY(synthesizer_->PressEnter());
    if (text.startsWith(QLatin1Char('A')))
        QTest::qWait(100);
    else
        QTRY_VERIFY_WITH_TIMEOUT(glypher::test::KeymapDump(display_) != mapBefore, 10000);
    {
        // Window B takes the focus mid-typing.
        Receiver other;
        const QString otherOutput = dir_.filePath(QStringLiteral("other.txt"));
        QFile::remove(otherOutput);
        QVERIFY(other.Start(QStringLiteral(GLYPHER_RECEIVER), {otherOutput}, otherOutput));
        QTRY_VERIFY_WITH_TIMEOUT(idleCount_ > idleBefore, 30000);
        QCOMPARE(lastReport_.problem, TypingEnd::FocusMoved);
        QCOMPARE(lastReport_.queuedCharacters, 3000);
        QVERIFY(lastReport_.typedCharacters < 3000);
        typed = lastReport_.typedCharacters;
        QCOMPARE(receiver_.Lines().size(), linesBefore);
        QCOMPARE(other.Lines(), QList<QByteArray>()); // no Enter there either
        QCOMPARE(glypher::test::KeysDown(display_), QList<int>());
        QCOMPARE(glypher::test::ModifierState(display_), modifiersBefore);
        QCOMPARE(glypher::test::KeymapDump(display_), mapBefore);
        // Not one key of the text reached window B: its field is empty.
        QTRY_VERIFY_WITH_TIMEOUT(other.Process().canReadLine() || other.Process().waitForReadyRead(10), 20000);
        QVERIFY(other.Process().readLine().startsWith("ready "));
        const KeyCode enter = XKeysymToKeycode(display_, XK_Return);
        XTestFakeKeyEvent(display_, enter, True, CurrentTime);
        XTestFakeKeyEvent(display_, enter, False, CurrentTime);
        XSync(display_, False);
        QTRY_COMPARE_WITH_TIMEOUT(other.Lines().size(), 1, 10000);
        QVERIFY2(other.Lines().first().isEmpty(),
                 qPrintable(QStringLiteral("%1 bytes reached the other window: %2")
                                .arg(other.Lines().first().size())
                                .arg(QString::fromUtf8(other.Lines().first()))));
    }
    // Back on the receiver itself, given by the window manager: when window B
    // goes, the server first reverts the focus to PointerRoot (the receiver
    // is under the pointer), then openbox parks it on its own window and only
    // then gives it to the receiver. A text begun before that would rightly
    // stop when the focus moves to the parking window.
    QTRY_VERIFY_WITH_TIMEOUT(([&] {
                                 Window focus = None;
                                 int revertTo = 0;
                                 XGetInputFocus(display_, &focus, &revertTo);
                                 return focus == static_cast<Window>(receiverWindow_);
                             }()),
                             10000);
    const QByteArray partial = FlushPartialLine();
    QVERIFY(text.toUtf8().startsWith(partial));
    QVERIFY(partial.size() < text.toUtf8().size());
    // Every character told as typed arrived in the receiver.
    QCOMPARE(partial.size(), text.left(typed).toUtf8().size());
}

void X11InjectionTest::twoTypistsTakeTurns()
{
    const QByteArray mapBefore = glypher::test::KeymapDump(display_);
    const qsizetype linesBefore = receiver_.Lines().size();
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
    QTRY_COMPARE_WITH_TIMEOUT(receiver_.Lines().size(), linesBefore + 2, 10000);
    QList<QByteArray> lines = receiver_.Lines().mid(linesBefore);
    std::sort(lines.begin(), lines.end());
    QList<QByteArray> expected {(QStringLiteral(" ") + first).toUtf8(), (QStringLiteral(" ") + second).toUtf8()};
    std::sort(expected.begin(), expected.end());
    QCOMPARE(lines, expected);
    one.StopAndRestore();
    two.StopAndRestore();
    QCOMPARE(glypher::test::KeysDown(display_), QList<int>());
    QCOMPARE(glypher::test::KeymapDump(display_), mapBefore);
}

void X11InjectionTest::killedTypistIsRepairedByItsGuard_data()
{
    QTest::addColumn<bool>("capsLock");
    for (int run = 1; run <= 3; ++run) {
        QTest::addRow("run %d, Caps Lock off", run) << false;
        QTest::addRow("run %d, Caps Lock on", run) << true;
    }
}

void X11InjectionTest::killedTypistIsRepairedByItsGuard()
{
    QFETCH(bool, capsLock);
    XkbLockModifiers(display_, XkbUseCoreKbd, LockMask, capsLock ? LockMask : 0);
    XSync(display_, False);
    const QByteArray mapBefore = glypher::test::KeymapDump(display_);
    const QByteArray modifiersBefore = glypher::test::ModifierState(display_);
    const KeyCode shift = XKeysymToKeycode(display_, XK_Shift_L);
    // Capitals off the map: Shift stays down between them.
    QString text;
    while (text.size() < 2000)
        text += QStringLiteral("ÀÉÈÇÙÑØÅÆÞ");
    QProcess typist;
    typist.setProcessChannelMode(QProcess::ForwardedChannels);
    typist.start(QStringLiteral(GLYPHER_TYPIST_TO_KILL), {QStringLiteral(GLYPHER_KEYBOARD_GUARD), text});
    QVERIFY(typist.waitForStarted(10000));
    QTRY_VERIFY_WITH_TIMEOUT(glypher::test::KeymapDump(display_) != mapBefore
                                 && glypher::test::KeysDown(display_).contains(shift),
                             20000);
    ::kill(static_cast<pid_t>(typist.processId()), SIGKILL);
    QElapsedTimer sinceKill;
    sinceKill.start();
    QVERIFY(typist.waitForFinished(10000));
    // Bounded poll: the figure itself is printed, not asserted.
    QTRY_VERIFY_WITH_TIMEOUT(glypher::test::KeymapDump(display_) == mapBefore
                                 && glypher::test::KeysDown(display_).isEmpty()
                                 && glypher::test::ModifierState(display_) == modifiersBefore,
                             10000);
    qInfo("repaired %lld ms after the kill", static_cast<long long>(sinceKill.elapsed()));
    XkbLockModifiers(display_, XkbUseCoreKbd, LockMask, 0);
    XSync(display_, False);
    const QByteArray partial = FlushPartialLine();
    QVERIFY2(text.toUtf8().startsWith(partial), partial.constData());
}

void X11InjectionTest::killedIdleTypistKeepingSparesIsRepaired_data()
{
    QTest::addColumn<bool>("layoutSwitched");
    QTest::newRow("same map") << false;
    QTest::newRow("another map loaded after its text") << true;
}

void X11InjectionTest::killedIdleTypistKeepingSparesIsRepaired()
{
    // Its text is typed and the spares stay bound for the next one: a kill
    // then must leave the map as found, or a map loaded since as loaded.
    QFETCH(bool, layoutSwitched);
    const QByteArray layout = CurrentLayout();
    const QByteArray mapBefore = glypher::test::KeymapDump(display_);
    const QString text = QStringLiteral("ÀÉÈÇÙÑØÅÆÞ ¤¸·´¯ ±²³");
    const qsizetype linesBefore = receiver_.Lines().size();
    QProcess typist;
    typist.setProcessChannelMode(QProcess::ForwardedChannels);
    typist.start(QStringLiteral(GLYPHER_TYPIST_TO_KILL), {QStringLiteral(GLYPHER_KEYBOARD_GUARD), text});
    QVERIFY(typist.waitForStarted(10000));
    QTRY_COMPARE_WITH_TIMEOUT(receiver_.Lines().size(), linesBefore + 1, 20000);
    QCOMPARE(receiver_.Lines().last(), text.toUtf8());
    QVERIFY(glypher::test::KeymapDump(display_) != mapBefore); // kept
    QByteArray expected = mapBefore;
    if (layoutSwitched) {
        QVERIFY(SetLayout(layout == "de" ? "us" : "de"));
        expected = glypher::test::KeymapDump(display_);
    }
    ::kill(static_cast<pid_t>(typist.processId()), SIGKILL);
    QElapsedTimer sinceKill;
    sinceKill.start();
    QVERIFY(typist.waitForFinished(10000));
    QTRY_VERIFY_WITH_TIMEOUT(glypher::test::KeymapDump(display_) == expected, 10000);
    qInfo("repaired %lld ms after the kill", static_cast<long long>(sinceKill.elapsed()));
    QCOMPARE(glypher::test::KeysDown(display_), QList<int>());
    // And it stays so: nothing else is changed later.
    QTest::qWait(500);
    QCOMPARE(glypher::test::KeymapDump(display_), expected);
    QVERIFY(SetLayout(layout));
}

void X11InjectionTest::terminalReceivesEveryTextExactly()
{
    const QString output = dir_.filePath(QStringLiteral("terminal.txt"));
    const QString windowFile = dir_.filePath(QStringLiteral("terminal.wid"));
    Receiver terminal;
    QProcessEnvironment environment = QProcessEnvironment::systemEnvironment();
    environment.insert(QStringLiteral("LC_ALL"), QStringLiteral("C.UTF-8"));
    terminal.Process().setProcessEnvironment(environment);
    const QString script = QStringLiteral("printf %s \"$WINDOWID\" > '%1'; stty -echo; exec cat >> '%2'").arg(windowFile, output);
    QVERIFY(terminal.Start(QStringLiteral("xterm"), {QStringLiteral("-u8"), QStringLiteral("-e"), QStringLiteral("sh"),
                                                     QStringLiteral("-c"), script},
                           output));
    QByteArray window;
    QTRY_VERIFY_WITH_TIMEOUT(([&] {
                                 QFile file(windowFile);
                                 window = file.open(QIODevice::ReadOnly) ? file.readAll() : QByteArray();
                                 return !window.isEmpty();
                             }()),
                             20000);
    // openbox may not focus a window that opens after synthetic typing: click into it.
    const Window terminalWindow = static_cast<Window>(window.toULongLong());
    QTRY_VERIFY_WITH_TIMEOUT(([&] {
                                 XWindowAttributes attributes {};
                                 return XGetWindowAttributes(display_, terminalWindow, &attributes)
                                     && attributes.map_state == IsViewable;
                             }()),
                             10000);
    int x = 0, y = 0;
    Window child = None;
    XTranslateCoordinates(display_, terminalWindow, DefaultRootWindow(display_), 20, 20, &x, &y, &child);
    XTestFakeMotionEvent(display_, -1, x, y, CurrentTime);
    XTestFakeButtonEvent(display_, 1, True, CurrentTime);
    XTestFakeButtonEvent(display_, 1, False, CurrentTime);
    XSync(display_, False);
    QTRY_VERIFY_WITH_TIMEOUT(!synthesizer_->FocusIsOutside({static_cast<WId>(terminalWindow)}), 10000);
    for (const auto& [name, text] : InjectedTexts()) {
        TypeAndCompare(terminal, text);
        if (QTest::currentTestFailed())
            QFAIL(name.constData());
    }
}

QTEST_MAIN(X11InjectionTest)
#include "X11InjectionTest.moc"
