// Types the tool's texts with the remote-desktop typist into receiving
// programs on a headless KWin (through the desktop portal) or mutter (its
// own remote-desktop service), under the layout the desktop was started
// with: native Wayland windows (a Qt field, foot, a GTK dialog's field, a
// VTE terminal) and X windows through XWayland (a Qt field, xterm). The
// bytes that arrive are compared; after each text the clipboard holds what
// it held before, and the user's keys type as before (no modifier left
// down, the layout unchanged). Also: a
// refused text and its Enter, the focus taken by the tool or another window
// (X, or on KWin native Wayland) mid-typing, a stop mid-typing, and a typing
// process killed mid-way; on KWin, the active window as its window list shows it.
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

#include "glypher/DecorationState.hpp"
#include "glypher/Drawings.hpp"
#include "glypher/Random.hpp"
#include "glypher/Smileys.hpp"
#include "glypher/Translators.hpp"
#include "glypher/Waves.hpp"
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

using glypher::tests::Run;
using glypher::tests::Tool;
using glypher::tests::ToolDoes;

namespace {

constexpr int Wait = 20000;

QString ToQString(glypher::TextView text) { return QString::fromUcs4(text.data(), static_cast<qsizetype>(text.size())); }

QString Translated(const glypher::TranslationResult& result) { return ToQString(std::get<glypher::Text>(result)); }

QByteArray Layout() { return qEnvironmentVariableIsEmpty("GLYPHER_TEST_LAYOUT") ? "us" : qgetenv("GLYPHER_TEST_LAYOUT"); }

bool OnMutter() { return qgetenv("GLYPHER_TEST_COMPOSITOR") == "mutter"; }

// The texts a user can inject, and a few that stress the pasting.
QList<std::pair<QByteArray, QString>> InjectedTexts()
{
    QList<std::pair<QByteArray, QString>> texts;
    for (const int wave : {0, 4, 9, 20}) {
        glypher::DecorationState state;
        state.SetMessage(U"Salut à tous");
        state.SetLeftOrnament(glypher::Text(glypher::WaveTable[static_cast<std::size_t>(wave)].Left));
        texts.append({"wave " + QByteArray::number(wave + 1), ToQString(state.Result())});
    }
    for (const std::uint64_t seed : {1u, 2u}) {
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
    const std::u32string fox = U"The quick brown fox jumps over the lazy dog! 100 € £ ¥ °";
    texts.append({"leet speak", Translated(glypher::LeetSpeak(fox, random))});
    texts.append({"scramble case", Translated(glypher::ScrambleCase(fox, random))});
    texts.append({"off the layout", QStringLiteral(" ><((((°> Ça Ñoël €uro ¥én ÆØÅ æøå ß <°))))>< ")});
    texts.append({"leading space", QStringLiteral(" déjà")});
    texts.append({"empty", QString()});
    texts.append({"beyond Latin-1", QStringLiteral("5 € — “ok” ✓ 😀 ∰")});
    QString many; // pasted runs far apart, and keys with Shift and AltGr between them
    for (char16_t c = 0x21; c < 0x7f; ++c)
        many += QChar(c);
    for (char16_t c = 0xa0; c <= 0xff; ++c)
        many += QChar(c) + QStringLiteral("abcdefghijklmnopqrstuvwxyzABCDEFG");
    texts.append({"every Latin-1 character, far apart", many});
    return texts;
}

// Thousands of characters of the layout, typed for seconds, every other
// one with Shift held.
QString LongMixedText()
{
    QString text;
    for (int i = 0; i < 400; ++i)
        text += QStringLiteral("AbCdEfGhIjKlMnOpQrStUvWxYz");
    return text;
}

// A receiving program and the lines it has written. A program that writes
// one line and ends (a dialog's field, which prints its text on Enter) is
// started again after each line, its output added to the same file.
class Receiver {
public:
    Receiver(QByteArray name, QString title, QString path) : name_(std::move(name)), title_(std::move(title)), path_(std::move(path)) {}
    bool Start(const QString& program, const QStringList& arguments, const QByteArray& platform, bool shim,
               const QByteArray& gdkBackend = {}, bool linePerRun = false)
    {
        QProcessEnvironment environment = QProcessEnvironment::systemEnvironment();
        environment.insert(QStringLiteral("LANG"), QStringLiteral("C.UTF-8"));
        if (!platform.isEmpty())
            environment.insert(QStringLiteral("QT_QPA_PLATFORM"), QString::fromLatin1(platform));
        if (!gdkBackend.isEmpty())
            environment.insert(QStringLiteral("GDK_BACKEND"), QString::fromLatin1(gdkBackend));
        // foot divides by KWin's virtual output size, -1 mm.
        if (shim && qgetenv("GLYPHER_TEST_COMPOSITOR") == "kwin")
            environment.insert(QStringLiteral("LD_PRELOAD"), qEnvironmentVariable("GLYPHER_OUTPUT_SIZE_SHIM"));
        process_.setProcessEnvironment(environment);
        process_.setProcessChannelMode(QProcess::ForwardedErrorChannel);
        linePerRun_ = linePerRun;
        if (linePerRun) {
            program_ = program;
            arguments_ = arguments;
            QObject::connect(&process_, &QProcess::finished, &process_, [this](int code, QProcess::ExitStatus status) {
                if (status == QProcess::NormalExit && code == 0)
                    QTimer::singleShot(0, &process_, [this] { StartOnce(program_, arguments_); });
            });
        }
        StartOnce(program, arguments);
        return process_.waitForStarted(Wait);
    }
    QList<QByteArray> Lines() const
    {
        QFile file(path_);
        if (!file.open(QIODevice::ReadOnly))
            return {};
        QList<QByteArray> lines = file.readAll().split('\n');
        lines.removeLast();
        return lines;
    }
    const QByteArray& Name() const { return name_; }
    const QString& Title() const { return title_; }
    // Up, and (started again after its line) its window on the screen.
    bool Running() const
    {
        if (!linePerRun_)
            return process_.state() == QProcess::Running;
        return QTest::qWaitFor([&] {
            if (process_.state() != QProcess::Running)
                return false;
            const QList<QByteArray> windows = Tool({QStringLiteral("windows")}).split('\n');
            return std::any_of(windows.begin(), windows.end(),
                               [&](const QByteArray& line) { return line.split('\t').value(10) == title_.toUtf8(); });
        }, Wait);
    }
    ~Receiver()
    {
        QObject::disconnect(&process_, &QProcess::finished, nullptr, nullptr);
        process_.kill();
        process_.waitForFinished(5000);
    }

private:
    void StartOnce(const QString& program, const QStringList& arguments)
    {
        if (linePerRun_)
            process_.setStandardOutputFile(path_, QIODevice::Append);
        process_.start(program, arguments);
    }

    QByteArray name_;
    QString title_;
    QString path_;
    QProcess process_;
    bool linePerRun_ = false;
    QString program_;
    QStringList arguments_;
};

} // namespace

class RemoteDesktopInjectionTest : public QObject {
    Q_OBJECT

private slots:
    void initTestCase();
    void cleanupTestCase();
    void theDesktopsServiceIsFound();
    void focusIsOutsideOnceTheToolIsLeft();
    void typesEveryTextExactly_data();
    void typesEveryTextExactly();
    void refusedTextIsStillFollowedByItsEnter();
    void typesExactlyUnderCapsLockAndLeavesItOn();
    void aDesktopThatLendsNoKeyboardIsSaidOnceAndNothingTyped();
    void toolTakingTheFocusStopsWithoutEnter();
    void kwinShowsWhichWindowIsActive();
    void anotherWindowTakingTheFocusStopsWithoutEnter_data();
    void anotherWindowTakingTheFocusStopsWithoutEnter();
    void stopAndRestoreMidTypingLeavesNoKeyDown();
    void killedMidTypingLeavesTheKeyboardAsFound();
    // Last: it hides the tool's window for a while.
    void anotherGlypherTakingTheFocusWaitsAndFinishes();

private:
    void StartReceivers();
    Receiver& ReceiverNamed(const QByteArray& name);
    void Focus(const QString& title);
    bool ToolListed();
    void BringToolBack();
    QString FocusedTitle();
    void TypeAndCompare(Receiver& receiver, const QString& text);
    void UserTypesAsBefore(Receiver& receiver);
    TypingReport WaitIdle(int before);
    void NewlineInto(Receiver& receiver);
    QString ClipboardSeenByWaylandClients();

    QTemporaryDir dir_;
    std::unique_ptr<QWidget> tool_;
    std::unique_ptr<RemoteDesktopKeystrokeSynthesizer> typist_;
    std::vector<std::unique_ptr<Receiver>> receivers_;
    int idleCount_ = 0;
    TypingReport last_;
    const QString clipboardText_ = QStringLiteral("le résultat ><((((°> du presse-papiers");
};

void RemoteDesktopInjectionTest::initTestCase()
{
    // As the tool does: whatever the desktop offers.
    typist_ = std::make_unique<RemoteDesktopKeystrokeSynthesizer>();
    QCOMPARE(typist_->Availability(), TypingAvailability::Available);
    typist_->SetIdleHandler([this](const TypingReport& report) {
        ++idleCount_;
        last_ = report;
    });
    // The tool's window: an X11 client on XWayland, as the tool is.
    tool_ = std::make_unique<QWidget>();
    tool_->setWindowTitle(QStringLiteral("Gl¥Ph€R under test"));
    tool_->resize(300, 100);
    tool_->move(900, 620); // apart from the receivers, so that each can be clicked
}

void RemoteDesktopInjectionTest::cleanupTestCase()
{
    typist_.reset();
    receivers_.clear();
}

QString RemoteDesktopInjectionTest::FocusedTitle()
{
    const QList<QByteArray> fields = Tool({QStringLiteral("focused")}).split('\t');
    return fields.size() >= 11 ? QString::fromUtf8(fields.at(10)) : QString();
}

void RemoteDesktopInjectionTest::Focus(const QString& title)
{
    // mutter now and then minimises the tool's X window again some time
    // after it was shown anew: the user would bring it back from the taskbar.
    if (title == tool_->windowTitle() && !ToolListed()) {
        qWarning("the tool's window was minimised again: shown anew");
        BringToolBack();
    }
    // A click on the window, as the user would: on a point of it that no
    // other window covers (the compositor stacks them as it likes).
    struct Window {
        QString title;
        QRect client, frame;
    };
    QList<Window> windows;
    for (const QByteArray& line : Tool({QStringLiteral("windows")}).split('\n')) {
        const QList<QByteArray> f = line.split('\t');
        if (f.size() >= 11)
            windows.append({QString::fromUtf8(f.at(10)), QRect(f.at(1).toInt(), f.at(2).toInt(), f.at(3).toInt(), f.at(4).toInt()),
                            QRect(f.at(5).toInt(), f.at(6).toInt(), f.at(7).toInt(), f.at(8).toInt())});
    }
    for (const Window& target : windows) {
        if (target.title != title)
            continue;
        // Points on the window's visible part, each with the windows whose
        // frames (grown by a decoration's or a client-side resize border,
        // which takes clicks some pixels outside) cover it: free ones first,
        // the nearest to the middle first.
        constexpr int Border = 12;
        struct Candidate {
            QPoint point;
            QStringList over;
        };
        QList<Candidate> candidates;
        for (int row = 1; row < 16; ++row) {
            for (int column = 1; column < 16; ++column) {
                const QPoint point(target.client.x() + target.client.width() * column / 16,
                                   target.client.y() + target.client.height() * row / 16);
                if (!target.frame.adjusted(4, 4, -4, -4).contains(point))
                    continue;
                QStringList over;
                for (const Window& other : windows)
                    if (other.title != title && other.frame.adjusted(-Border, -Border, Border, Border).contains(point))
                        over << other.title;
                candidates.append({point, over});
            }
        }
        const QPoint middle = target.client.center();
        std::stable_sort(candidates.begin(), candidates.end(), [&](const Candidate& a, const Candidate& b) {
            if (a.over.size() != b.over.size())
                return a.over.size() < b.over.size();
            return (a.point - middle).manhattanLength() < (b.point - middle).manhattanLength();
        });
        // Where no point is free (KWin puts new windows in the middle of the
        // screen, one over the other), a covered one is clicked: when a window
        // over it takes the focus, that one is above, and the points it
        // covers are left out.
        QStringList above;
        for (const Candidate& candidate : candidates) {
            if (std::any_of(candidate.over.begin(), candidate.over.end(), [&](const QString& t) { return above.contains(t); }))
                continue;
            QVERIFY(ToolDoes({QStringLiteral("click"), QString::number(candidate.point.x()), QString::number(candidate.point.y())}));
            QElapsedTimer clicked;
            clicked.start();
            QString now;
            const bool settled = QTest::qWaitFor([&] {
                now = FocusedTitle();
                return now == title || (clicked.elapsed() > 1500 && candidate.over.contains(now));
            }, Wait);
            if (settled && now == title) {
                // The tool learns from its own X server that it lost the
                // focus, a moment after the compositor moved it.
                if (title != tool_->windowTitle())
                    QTRY_VERIFY_WITH_TIMEOUT(typist_->FocusIsOutside({tool_->winId()}), Wait);
                return;
            }
            if (!candidate.over.contains(now))
                QFAIL(qPrintable(QStringLiteral("a click on ") + title + QStringLiteral(" gave the focus to ") + now));
            above << now;
        }
        QFAIL(qPrintable(QStringLiteral("every point of the window is covered: ") + title + QLatin1Char('\n')
                         + QString::fromUtf8(Tool({QStringLiteral("windows")}))));
    }
    QFAIL(qPrintable(QStringLiteral("no window titled ") + title + QLatin1Char('\n')
                     + QString::fromUtf8(Tool({QStringLiteral("windows")}))));
}

void RemoteDesktopInjectionTest::StartReceivers()
{
    if (!receivers_.empty())
        return;
    // The clipboard as the tool leaves it: its result, copied while its window has the focus.
    tool_->show();
    QVERIFY(QTest::qWaitForWindowExposed(tool_.get()));
    Focus(tool_->windowTitle());
    QGuiApplication::clipboard()->setText(clipboardText_);
    QTRY_COMPARE_WITH_TIMEOUT(ClipboardSeenByWaylandClients(), clipboardText_, Wait);

    const QString receiver = QStringLiteral(GLYPHER_RECEIVER);
    struct Kind {
        QByteArray name;
        QString program;
        QStringList arguments; // %1: the title, %2: the output file
        QByteArray platform;
        bool shim;
        QByteArray gdkBackend = {};
        bool linePerRun = false; // prints its line on Enter and ends: started again
    };
    const QString cat = QStringLiteral("exec cat >> '%2'");
    const QList<Kind> kinds = {
        {"qt-wayland", receiver, {"-qwindowtitle", "%1", "%2"}, "wayland", false},
        {"foot", QStringLiteral("foot"), {"--title", "%1", "--window-size-chars=40x12", "--", "sh", "-c", cat}, {}, true},
        {"xwayland-qt", receiver, {"-qwindowtitle", "%1", "-qwindowgeometry", "500x40+20+640", "%2"}, "xcb", false},
        {"xterm", QStringLiteral("xterm"), {"-title", "%1", "-geometry", "40x4+760+20", "-e", "sh", "-c", cat}, {}, false},
        // A GTK 3 field (a dialog's, native Wayland) and a VTE terminal. KWin
        // puts native windows in the middle of the screen, one over the
        // other: from the narrowest to the widest, each is lower than the
        // one before, so that a part of every one stays in view. The
        // dialog's buttons are thus far from the others (a click meant for
        // one of them never cancels it).
        {"gtk-wayland", QStringLiteral("zenity"), {"--entry", "--title", "%1", "--text", "%1", "--height", "560"}, {}, false,
         "wayland", true},
        {"vte", QStringLiteral("xfce4-terminal"),
         {"--disable-server", "--title", "%1", "--hide-menubar", "--hide-toolbar", "--hide-scrollbar", "--geometry", "40x4", "-x",
          "sh", "-c", cat},
         {}, false, "wayland"},
    };
    for (const Kind& kind : kinds) {
        const QString title = QStringLiteral("receiver ") + QString::fromLatin1(kind.name);
        const QString path = dir_.filePath(QString::fromLatin1(kind.name) + QStringLiteral(".txt"));
        QStringList arguments;
        for (const QString& argument : kind.arguments)
            arguments << QString(argument).replace(QStringLiteral("%1"), title).replace(QStringLiteral("%2"), path);
        auto started = std::make_unique<Receiver>(kind.name, title, path);
        QVERIFY2(started->Start(kind.program, arguments, kind.platform, kind.shim, kind.gdkBackend, kind.linePerRun),
                 kind.name.constData());
        QTRY_COMPARE_WITH_TIMEOUT(FocusedTitle(), title, Wait);
        receivers_.push_back(std::move(started));
    }
}

Receiver& RemoteDesktopInjectionTest::ReceiverNamed(const QByteArray& name)
{
    for (auto& receiver : receivers_)
        if (receiver->Name() == name)
            return *receiver;
    qFatal("no receiver %s", name.constData());
}

TypingReport RemoteDesktopInjectionTest::WaitIdle(int before)
{
    [&] { QTRY_VERIFY_WITH_TIMEOUT(idleCount_ > before, 60000); }();
    return last_;
}

QString RemoteDesktopInjectionTest::ClipboardSeenByWaylandClients()
{
    return QString::fromUtf8(Run(QStringLiteral("wl-paste"), {QStringLiteral("--no-newline")}).value_or(QByteArray()));
}

void RemoteDesktopInjectionTest::NewlineInto(Receiver& receiver)
{
    const qsizetype lines = receiver.Lines().size();
    Focus(receiver.Title());
    QVERIFY(ToolDoes({QStringLiteral("key"), QStringLiteral("Return")}));
    QTRY_COMPARE_WITH_TIMEOUT(receiver.Lines().size(), lines + 1, Wait);
}

void RemoteDesktopInjectionTest::UserTypesAsBefore(Receiver& receiver)
{
    // The layout is the one the desktop started with, for Wayland and X
    // clients, and the user's keys give what they gave: no Shift or AltGr
    // left down by the typing.
    QCOMPARE(Tool({QStringLiteral("layout")}), Layout());
    QCOMPARE(Tool({QStringLiteral("layout"), QStringLiteral("--x11")}), Layout());
    const qsizetype lines = receiver.Lines().size();
    QVERIFY(ToolDoes({QStringLiteral("key"), QStringLiteral("a"), QStringLiteral("z"), QStringLiteral("e"),
                      QStringLiteral("Return")}));
    QTRY_COMPARE_WITH_TIMEOUT(receiver.Lines().size(), lines + 1, Wait);
    QCOMPARE(receiver.Lines().last(), QByteArray("aze"));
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
    TypeAndCompare(target, QStringLiteral("premier"));
    QCOMPARE(typist_->ServiceName(), std::string(OnMutter() ? "mutter" : "portal"));
}

void RemoteDesktopInjectionTest::focusIsOutsideOnceTheToolIsLeft()
{
    StartReceivers();
    Focus(tool_->windowTitle());
    QTRY_VERIFY_WITH_TIMEOUT(!typist_->FocusIsOutside({tool_->winId()}), Wait);
    // Minimised, as Injecter does: the compositor gives the focus back.
    tool_->showMinimized();
    QTRY_VERIFY_WITH_TIMEOUT(typist_->FocusIsOutside({tool_->winId()}), Wait);
    QTRY_VERIFY_WITH_TIMEOUT(FocusedTitle() != tool_->windowTitle() && !FocusedTitle().isEmpty(), Wait);
    // Back on the screen for the next cases, where the user clicks it (mutter
    // leaves a minimised X window minimised when it asks to be shown again:
    // it is shown anew; and once in a while, with the hiding and showing too
    // close together, still minimised: then again).
    BringToolBack();
}

bool RemoteDesktopInjectionTest::ToolListed()
{
    return Tool({QStringLiteral("windows")}).contains(tool_->windowTitle().toUtf8());
}

void RemoteDesktopInjectionTest::BringToolBack()
{
    bool listed = false;
    for (int attempt = 0; attempt < 5 && !listed; ++attempt) {
        tool_->hide();
        QTest::qWait(100 * attempt);
        tool_->move(900, 620);
        tool_->showNormal();
        QVERIFY(QTest::qWaitForWindowExposed(tool_.get()));
        listed = QTest::qWaitFor([&] { return ToolListed(); }, 3000);
    }
    QVERIFY2(listed, "the tool's window stays minimised");
}

void RemoteDesktopInjectionTest::typesEveryTextExactly_data()
{
    QTest::addColumn<QByteArray>("receiver");
    QTest::addColumn<QString>("text");
    for (const char* name : {"qt-wayland", "foot", "xwayland-qt", "xterm", "gtk-wayland", "vte"})
        for (const auto& [label, text] : InjectedTexts())
            QTest::newRow(QByteArray(name + QByteArray(": ") + label).constData()) << QByteArray(name) << text;
}

void RemoteDesktopInjectionTest::TypeAndCompare(Receiver& receiver, const QString& text)
{
    const qsizetype linesBefore = receiver.Lines().size();
    const int idleBefore = idleCount_;
    QVERIFY(typist_->FocusIsOutside({tool_->winId()}));
    QVERIFY(typist_->TypeText(QStringLiteral(" ") + text));
    QVERIFY(typist_->PressEnter());
    const TypingReport report = WaitIdle(idleBefore);
    QCOMPARE(report.problem, TypingEnd::Completed);
    QCOMPARE(report.typedCharacters, report.queuedCharacters);
    QTRY_COMPARE_WITH_TIMEOUT(receiver.Lines().size(), linesBefore + 1, Wait);
    QCOMPARE(receiver.Lines().last(), (QStringLiteral(" ") + text).toUtf8());
    // The pieces pasted on the way are gone: the clipboard holds the result again.
    QCOMPARE(ClipboardSeenByWaylandClients(), clipboardText_);
    QVERIFY(receiver.Running());
}

void RemoteDesktopInjectionTest::typesEveryTextExactly()
{
    QFETCH(QByteArray, receiver);
    QFETCH(QString, text);
    StartReceivers();
    Receiver& target = ReceiverNamed(receiver);
    QVERIFY(target.Running());
    if (FocusedTitle() != target.Title())
        Focus(target.Title());
    TypeAndCompare(target, text);
    if (QTest::currentDataTag() == QByteArray(receiver + ": off the layout"))
        UserTypesAsBefore(target);
}

void RemoteDesktopInjectionTest::refusedTextIsStillFollowedByItsEnter()
{
    StartReceivers();
    Receiver& target = ReceiverNamed("qt-wayland");
    Focus(target.Title());
    const qsizetype lines = target.Lines().size();
    // Only the text is left out: its Enter still follows, an empty line.
    const QStringList refused {QStringLiteral(" a\u0001b"), QStringLiteral(" a\tb")};
    for (const QString& text : refused) {
        QVERIFY(!typist_->TypeText(text));
        QVERIFY(typist_->PressEnter());
    }
    QTRY_COMPARE_WITH_TIMEOUT(target.Lines().size(), lines + refused.size(), Wait);
    for (qsizetype line = lines; line < target.Lines().size(); ++line)
        QCOMPARE(target.Lines().at(line), QByteArray());
    TypeAndCompare(target, QStringLiteral("après"));
    QCOMPARE(target.Lines().size(), lines + refused.size() + 1);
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
    QVERIFY(ToolDoes({QStringLiteral("key"), QStringLiteral("Caps_Lock")}));
    // As the typist will read it: from XWayland for an X window, from KWin for a Wayland one.
    auto capsLockOn = [toolOnX] {
        if (toolOnX)
            return XFocus().Locks().value_or(KeyboardLocks {}).capsLock;
        return ReadKWinLocks(std::chrono::milliseconds(2000)).value_or(KeyboardLocks {}).capsLock;
    };
    QTRY_VERIFY_WITH_TIMEOUT(capsLockOn(), Wait);
    const QString texts[] = {QStringLiteral("Salut À TOUS, ça va ? ><((((°> Ñ"), QStringLiteral("aBcDeF 123 !?")};
    for (const char* name : {"qt-wayland", "xterm"}) {
        Receiver& target = ReceiverNamed(name);
        Focus(target.Title());
        for (const QString& text : texts)
            TypeAndCompare(target, text);
    }
    // Still on: the user's A Z E keys type capitals; once it is off, as before.
    Receiver& target = ReceiverNamed("qt-wayland");
    Focus(target.Title());
    const qsizetype lines = target.Lines().size();
    QVERIFY(ToolDoes({QStringLiteral("key"), QStringLiteral("a"), QStringLiteral("z"), QStringLiteral("e"),
                      QStringLiteral("Return")}));
    QTRY_COMPARE_WITH_TIMEOUT(target.Lines().size(), lines + 1, Wait);
    QCOMPARE(target.Lines().last(), QByteArray("AZE"));
    QVERIFY(ToolDoes({QStringLiteral("key"), QStringLiteral("Caps_Lock")}));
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
        QTRY_COMPARE_WITH_TIMEOUT(idle, 1, Wait);
        QCOMPARE(report.problem, TypingEnd::RemoteDesktopFailed);
        QCOMPARE(report.typedCharacters, 0);
        QCOMPARE(report.queuedCharacters, 5);
    } else {
        // Known as soon as the typist starts (the tool says it when Injecter
        // is clicked), for good: no text is taken, no Enter either.
        QTRY_COMPARE_WITH_TIMEOUT(typist.Availability(), TypingAvailability::NoRemoteDesktop, Wait);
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
    const int idleBefore = idleCount_;
    QVERIFY(typist_->TypeText(QString(20000, QLatin1Char('x'))));
    QVERIFY(typist_->PressEnter());
    QTest::qWait(300);
    // The user clicks the tool while its text is being typed.
    Focus(tool_->windowTitle());
    const TypingReport report = WaitIdle(idleBefore);
    QCOMPARE(report.problem, TypingEnd::FocusMoved);
    QVERIFY(report.typedCharacters < report.queuedCharacters);
    QCOMPARE(target.Lines().size(), lines);
    NewlineInto(target);
    QVERIFY(target.Lines().last().size() < 20000);
    QVERIFY(target.Lines().last().size() > 0);
}

void RemoteDesktopInjectionTest::kwinShowsWhichWindowIsActive()
{
    const std::unique_ptr<KWinActiveWindow> windows = KWinActiveWindow::Open(std::chrono::milliseconds(Wait));
    if (OnMutter()) {
        QVERIFY(windows == nullptr);
        QSKIP("GNOME lets no program know which Wayland window is active");
    }
    // The test's desktop file grants it KWin's window list, as the installed
    // tool's grants the tool; KWin refuses it to a program no desktop file
    // names (whose typist then sees only X focus changes and our own windows).
    QVERIFY(windows != nullptr);
    QCOMPARE(Run(QStringLiteral(GLYPHER_TYPIST_DRIVER), {QStringLiteral("--window-list")}).value_or("").trimmed(),
             QByteArray("no window list"));
    StartReceivers();
    QSet<QString> uuids;
    for (const QByteArray name : {"qt-wayland", "foot", "xterm", "xwayland-qt", "qt-wayland"}) {
        Receiver& receiver = ReceiverNamed(name);
        Focus(receiver.Title());
        const std::optional<std::string> uuid = windows->Now(std::chrono::milliseconds(Wait));
        QVERIFY(uuid.has_value());
        QVERIFY(!uuid->empty());
        QVERIFY(windows->Active() != nullptr);
        QCOMPARE(QString::fromStdString(windows->Active()->title), receiver.Title());
        QCOMPARE(QString::fromStdString(windows->Active()->uuid), QString::fromStdString(*uuid));
        uuids.insert(QString::fromStdString(*uuid));
    }
    QCOMPARE(uuids.size(), 4); // one per window, the same for a window clicked again
    Focus(tool_->windowTitle());
    QVERIFY(windows->Now(std::chrono::milliseconds(Wait)).has_value());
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
    const QString otherPath = dir_.filePath(QStringLiteral("other-glypher.txt"));
    Receiver other("other-glypher", title, otherPath);
    QStringList arguments {QStringLiteral("-qwindowtitle"), title, otherPath};
    if (OnMutter()) // an X window, of the tool's class (-name is the X platform's own)
        arguments = QStringList {QStringLiteral("-name"), QStringLiteral("glypher"), QStringLiteral("-qwindowgeometry"),
                                 QStringLiteral("300x40+900+400")}
            + arguments;
    QVERIFY(other.Start(QStringLiteral(GLYPHER_RECEIVER), arguments, OnMutter() ? "xcb" : "wayland", false));
    QTRY_VERIFY_WITH_TIMEOUT(Tool({QStringLiteral("windows")}).contains(title.toUtf8()), Wait);
    Focus(chat.Title());
    const qsizetype lines = chat.Lines().size();
    const int idleBefore = idleCount_;
    QVERIFY(typist_->TypeText(QString(20000, QLatin1Char('v'))));
    QVERIFY(typist_->PressEnter());
    QTest::qWait(300);
    // The other's alone has that title now (the run under way knows ours as it began).
    tool_->setWindowTitle(title + QStringLiteral(" (away)"));
    Focus(title);
    qInfo("the other glypher's window has the focus");
    QTest::qWait(500);
    // Waiting, not stopped.
    QVERIFY2(idleCount_ == idleBefore, qPrintable(QStringLiteral("stopped: problem %1, %2 of %3 typed")
                                                     .arg(static_cast<int>(last_.problem))
                                                     .arg(last_.typedCharacters)
                                                     .arg(last_.queuedCharacters)));
    Focus(chat.Title());
    qInfo("the chat has the focus back");
    const TypingReport report = WaitIdle(idleBefore);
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
    QVERIFY(QTest::qWaitForWindowExposed(tool_.get()));
}

void RemoteDesktopInjectionTest::anotherWindowTakingTheFocusStopsWithoutEnter_data()
{
    QTest::addColumn<QByteArray>("other");
    QTest::newRow("an X window") << QByteArray("xterm");
    QTest::newRow("a native Wayland window") << QByteArray("foot");
}

void RemoteDesktopInjectionTest::anotherWindowTakingTheFocusStopsWithoutEnter()
{
    QFETCH(QByteArray, other);
    if (other == "foot" && OnMutter())
        QSKIP("GNOME lets no program know which Wayland window is active: a move between two is not seen");
    StartReceivers();
    Receiver& first = ReceiverNamed("qt-wayland");
    Receiver& second = ReceiverNamed(other);
    Focus(first.Title());
    const qsizetype firstLines = first.Lines().size();
    const qsizetype secondLines = second.Lines().size();
    const int idleBefore = idleCount_;
    QVERIFY(typist_->TypeText(QString(20000, QLatin1Char('w'))));
    QVERIFY(typist_->PressEnter());
    QTest::qWait(300);
    Focus(second.Title());
    const TypingReport report = WaitIdle(idleBefore);
    QCOMPARE(report.problem, TypingEnd::FocusMoved);
    QVERIFY(report.typedCharacters < report.queuedCharacters);
    QCOMPARE(first.Lines().size(), firstLines);
    // The lines the other window sent, none expected: that window may have
    // sent none before either (the test run alone).
    const QList<QByteArray> sent = second.Lines().mid(secondLines);
    QVERIFY2(sent.isEmpty(), qPrintable(QStringLiteral("a line of %1 bytes: %2")
                                            .arg(sent.value(0).size())
                                            .arg(QString::fromUtf8(sent.value(0).left(40)))));
    NewlineInto(first);
    NewlineInto(second);
    QVERIFY(first.Lines().last().size() > 0);
    // The keys typed between the click and the next check went to the other
    // window: a few, not the rest of the text.
    qInfo("%lld keys typed after the click", static_cast<long long>(second.Lines().last().size()));
    QVERIFY2(second.Lines().last().size() < 1000, qPrintable(QString::number(second.Lines().last().size())));
    // Every key told as typed arrived once, in one window or the other (mutter
    // now and then drops the key that goes as the focus changes hands).
    const qsizetype arrived = first.Lines().last().size() + second.Lines().last().size();
    if (OnMutter())
        QVERIFY2(arrived <= report.typedCharacters, qPrintable(QString::number(arrived)));
    else
        QCOMPARE(arrived, report.typedCharacters);
    UserTypesAsBefore(second); // the window clicked last
}

void RemoteDesktopInjectionTest::stopAndRestoreMidTypingLeavesNoKeyDown()
{
    StartReceivers();
    Receiver& target = ReceiverNamed("foot");
    Focus(target.Title());
    const qsizetype lines = target.Lines().size();
    const int idleBefore = idleCount_;
    // Capitals: Shift is down half the time.
    const QString text = LongMixedText();
    QVERIFY(typist_->TypeText(text));
    QVERIFY(typist_->PressEnter());
    QTest::qWait(300);
    QElapsedTimer stopping;
    stopping.start();
    typist_->StopAndRestore();
    QVERIFY(stopping.elapsed() < 3000);
    const TypingReport report = WaitIdle(idleBefore);
    QCOMPARE(report.problem, TypingEnd::Interrupted);
    QVERIFY(report.typedCharacters < report.queuedCharacters);
    QCOMPARE(target.Lines().size(), lines);
    NewlineInto(target);
    UserTypesAsBefore(target);
    QTRY_COMPARE_WITH_TIMEOUT(ClipboardSeenByWaylandClients(), clipboardText_, Wait);
}

void RemoteDesktopInjectionTest::killedMidTypingLeavesTheKeyboardAsFound()
{
    StartReceivers();
    Receiver& target = ReceiverNamed("qt-wayland");
    Focus(target.Title());
    const qsizetype lines = target.Lines().size();
    QProcess driver;
    driver.setProcessChannelMode(QProcess::ForwardedErrorChannel);
    driver.start(QStringLiteral(GLYPHER_TYPIST_DRIVER), OnMutter() ? QStringList {QStringLiteral("--mutter")} : QStringList {});
    QVERIFY(driver.waitForStarted(Wait));
    driver.write(LongMixedText().toUtf8());
    driver.closeWriteChannel();
    QTRY_VERIFY_WITH_TIMEOUT(!target.Lines().isEmpty() || QFile(dir_.filePath("qt-wayland.txt")).exists(), Wait);
    QTest::qWait(1000);
    driver.kill();
    QVERIFY(driver.waitForFinished(Wait));
    QCOMPARE(target.Lines().size(), lines); // no Enter
    NewlineInto(target);
    QVERIFY(target.Lines().last().startsWith("AbCdEf"));
    // KDE's portal keeps down the key a killed typist held (Shift or a
    // letter, often here): its guard lets go of every key, so the user's
    // own keys type as before, at once (Shift held gave "AZE").
    QTest::qWait(1500);
    UserTypesAsBefore(target);
    // Also a typist that starts lets go of every key, so the next text
    // loses none of its own. (A new typist, as the tool started again would
    // have, with a result copied from its window.)
    typist_ = std::make_unique<RemoteDesktopKeystrokeSynthesizer>();
    typist_->SetIdleHandler([this](const TypingReport& report) {
        ++idleCount_;
        last_ = report;
    });
    Focus(tool_->windowTitle());
    QGuiApplication::clipboard()->setText(clipboardText_);
    QTRY_COMPARE_WITH_TIMEOUT(ClipboardSeenByWaylandClients(), clipboardText_, Wait);
    Focus(target.Title());
    TypeAndCompare(target, QStringLiteral("Après"));
    UserTypesAsBefore(target);
}

int main(int argc, char** argv)
{
    // The tool's windows are X11 clients on XWayland.
    if (qEnvironmentVariableIsEmpty("QT_QPA_PLATFORM"))
        qputenv("QT_QPA_PLATFORM", "xcb");
    QApplication app(argc, argv);
    RemoteDesktopInjectionTest test;
    return QTest::qExec(&test, argc, argv);
}

#include "RemoteDesktopInjectionTest.moc"
