// Types the tool's texts with the real Wayland typist into receiving programs
// on a headless sway: native Wayland windows (a Qt field, foot, a GTK 3 field,
// Chromium's field) and XWayland windows (a Qt field, xterm), under the layout
// the desktop was started with.
// The bytes that arrive are compared; after each text the seat's keymap must
// be the user's again, and the user's keys must type as before. Also: the
// focus handed back where minimising is ignored, a focus change or a stop
// mid-typing, a typing process killed mid-way, a receiver that reads its keys
// only after the keymap went back, thirty Enters in a row into GTK 3, and the
// stretch beyond U+FFFF pasted, a kill or a focus change mid-paste.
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

#include "glypher/DecorationState.hpp"
#include "glypher/Drawings.hpp"
#include "glypher/Random.hpp"
#include "glypher/Smileys.hpp"
#include "glypher/Translators.hpp"
#include "glypher/Waves.hpp"
#include "platform/wayland/TextKeymap.hpp"
#include "platform/wayland/ToplevelWatch.hpp"
#include "platform/wayland/WaylandConnection.hpp"
#include "platform/wayland/WaylandKeystrokeSynthesizer.hpp"
#include "platform/wayland/WaylandWindowSystem.hpp"

using glypher::shell::TypingAvailability;
using glypher::shell::TypingEnd;
using glypher::shell::TypingReport;
using namespace glypher::shell::wayland;

namespace {

constexpr int Wait = 20000;

QString ToQString(glypher::TextView text) { return QString::fromUcs4(text.data(), static_cast<qsizetype>(text.size())); }

QString Translated(const glypher::TranslationResult& result) { return ToQString(std::get<glypher::Text>(result)); }

QByteArray Layout() { return qEnvironmentVariableIsEmpty("GLYPHER_TEST_LAYOUT") ? "us" : qgetenv("GLYPHER_TEST_LAYOUT"); }

// What Q, W, E type under the layout: the user's keys after our typing.
QByteArray QweUnderLayout() { return Layout() == "fr" ? "aze" : "qwe"; }

// The texts a user can inject, and a few that stress the keymap handling.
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
    texts.append({"leading space", QStringLiteral(" déjà")});
    texts.append({"empty", QString()});
    texts.append({"beyond Latin-1", QStringLiteral("5 € — “ok” ✓ 😀 ∰")});
    // Chromium's key events carry one UTF-16 unit: a character beyond U+FFFF
    // typed as a key arrives cut to its low 16 bits (U+1F600 as U+F600).
    texts.append({"beyond U+FFFF, between typed keys", QStringLiteral("a😀b 👍🏽 c𝄞d, ok")});
    texts.append({"beyond U+FFFF only", QStringLiteral("😀🎉")});
    QString many; // more distinct characters than one keymap holds
    for (char16_t c = 0x21; c < 0x7f; ++c)
        many += QChar(c);
    for (char16_t c = 0xa0; c <= 0xff; ++c)
        many += QChar(c);
    for (char16_t c = 0x100; c < 0x180; ++c)
        many += QChar(c);
    texts.append({"three hundred distinct characters (seven keymaps)", many});
    return texts;
}

// The seat's keymap as any client gets it now, ours or not.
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
    static const wl_registry_listener registryListener = {
        [](void* data, wl_registry* r, std::uint32_t name, const char* interface, std::uint32_t) {
            auto* s = static_cast<State*>(data);
            if (s->seat == nullptr && qstrcmp(interface, wl_seat_interface.name) == 0)
                s->seat = static_cast<wl_seat*>(wl_registry_bind(r, name, &wl_seat_interface, 1));
        },
        [](void*, wl_registry*, std::uint32_t) {}};
    wl_registry_add_listener(registry, &registryListener, &state);
    wl_display_roundtrip(display);
    static const wl_seat_listener seatListener = {
        [](void* data, wl_seat*, std::uint32_t caps) {
            static_cast<State*>(data)->hasKeyboard = (caps & WL_SEAT_CAPABILITY_KEYBOARD) != 0;
        },
        nullptr};
    if (state.seat != nullptr) {
        wl_seat_add_listener(state.seat, &seatListener, &state);
        wl_display_roundtrip(display);
    }
    if (state.hasKeyboard) {
        state.keyboard = wl_seat_get_keyboard(state.seat);
        static const wl_keyboard_listener keyboardListener = {
            [](void* data, wl_keyboard*, std::uint32_t, int fd, std::uint32_t size) {
                void* map = mmap(nullptr, size, PROT_READ, MAP_PRIVATE, fd, 0);
                if (map != MAP_FAILED) {
                    static_cast<State*>(data)->keymap = QByteArray(static_cast<const char*>(map), size);
                    munmap(map, size);
                }
                close(fd);
            },
            [](void*, wl_keyboard*, std::uint32_t, wl_surface*, wl_array*) {},
            [](void*, wl_keyboard*, std::uint32_t, wl_surface*) {},
            [](void*, wl_keyboard*, std::uint32_t, std::uint32_t, std::uint32_t, std::uint32_t) {},
            [](void*, wl_keyboard*, std::uint32_t, std::uint32_t, std::uint32_t, std::uint32_t, std::uint32_t) {},
            [](void*, wl_keyboard*, std::int32_t, std::int32_t) {}};
        wl_keyboard_add_listener(state.keyboard, &keyboardListener, &state);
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

// Whether a window's title is this receiver's: a browser's page adds its
// last line to it (browser-field.html).
bool IsTitleOf(const QString& shown, const QString& title)
{
    return shown == title || shown.startsWith(title + QStringLiteral(" line "));
}

// A receiving program and the lines it has written: to a file, or (a
// browser's page) into its window's title, "TITLE line N TEXT" with TEXT
// URI-encoded, read through `shownTitle` and kept as they come.
class Receiver {
public:
    Receiver(QByteArray name, QString title, QString path, std::function<QString(const QString&)> shownTitle = {})
        : name_(std::move(name)), title_(std::move(title)), path_(std::move(path)), shownTitle_(std::move(shownTitle)) {}
    bool Start(const QString& program, const QStringList& arguments, const QByteArray& platform)
    {
        QProcessEnvironment environment = QProcessEnvironment::systemEnvironment();
        environment.insert(QStringLiteral("LANG"), QStringLiteral("C.UTF-8"));
        if (!platform.isEmpty())
            environment.insert(QStringLiteral("QT_QPA_PLATFORM"), QString::fromLatin1(platform));
        environment.insert(QStringLiteral("GDK_BACKEND"), QStringLiteral("wayland")); // GTK windows native
        process_.setProcessEnvironment(environment);
        process_.setProcessChannelMode(QProcess::ForwardedErrorChannel);
        process_.start(program, arguments);
        return process_.waitForStarted(Wait);
    }
    QList<QByteArray> Lines() const
    {
        if (shownTitle_)
            return LinesFromTitle();
        QFile file(path_);
        if (!file.open(QIODevice::ReadOnly))
            return {};
        QList<QByteArray> lines = file.readAll().split('\n');
        lines.removeLast();
        return lines;
    }
    const QByteArray& Name() const { return name_; }
    const QString& Title() const { return title_; }
    bool Running() const { return process_.state() == QProcess::Running; }
    qint64 Pid() const { return process_.processId(); }
    ~Receiver()
    {
        process_.kill();
        process_.waitForFinished(5000);
    }

private:
    QList<QByteArray> LinesFromTitle() const
    {
        const QString shown = shownTitle_(title_);
        const QString prefix = title_ + QStringLiteral(" line ");
        if (shown.startsWith(prefix)) {
            const QString rest = shown.mid(prefix.size());
            const qsizetype space = rest.indexOf(QLatin1Char(' '));
            bool number = false;
            const int line = rest.left(space).toInt(&number);
            if (space > 0 && number)
                titleLines_[line] = QUrl::fromPercentEncoding(rest.mid(space + 1).toLatin1()).toUtf8();
        }
        // Lines the title showed too briefly to be seen are empty ones here.
        QList<QByteArray> lines;
        const int count = titleLines_.empty() ? 0 : titleLines_.rbegin()->first;
        for (int line = 1; line <= count; ++line)
            lines << (titleLines_.count(line) != 0 ? titleLines_.at(line) : QByteArray());
        return lines;
    }

    QByteArray name_;
    QString title_;
    QString path_;
    std::function<QString(const QString&)> shownTitle_;
    mutable std::map<int, QByteArray> titleLines_;
    QProcess process_;
};

} // namespace

class WaylandInjectionTest : public QObject {
    Q_OBJECT

private slots:
    void initTestCase();
    void cleanupTestCase();
    void nothingElseCanTakeTheFocus();
    void minimiseHandsTheFocusBack_data();
    void minimiseHandsTheFocusBack();
    void typesEveryTextExactly_data();
    void typesEveryTextExactly();
    void typesExactlyUnderCapsLockAndLeavesItOn();
    void keysReadAfterTheKeymapWentBackTypeTheText_data();
    void keysReadAfterTheKeymapWentBackTypeTheText();
    void everyEnterReachesGtk3();
    void refusesControlCharactersAsAWhole();
    void windowThatStopsReadingIsNotLost();
    void focusMovedStopsWithoutEnter();
    void enterOfAPassCutOffGoesNowhere_data();
    void enterOfAPassCutOffGoesNowhere();
    void stopAndRestoreMidTypingPutsTheKeymapBack();
    void killedMidTypingLeavesTheLayoutTypingAsBefore();
    void killedMidPasteLeavesNoShiftDown();
    void focusMovedDuringPasteStopsWithoutEnter_data();
    void focusMovedDuringPasteStopsWithoutEnter();

private:
    void StartReceivers();
    Receiver& ReceiverNamed(const QByteArray& name);
    void Focus(const QString& title);
    QString ActiveTitle();
    QString ShownTitle(const QString& title); // of the window whose title is `title`'s
    void UserKeys(const QByteArray& codes);
    void TypeAndCompare(Receiver& receiver, const QString& text);
    TypingReport WaitIdle(int before);
    void NewlineInto(Receiver& receiver); // empties the field: the partial line is written

    QTemporaryDir dir_;
    std::unique_ptr<QWidget> tool_;
    std::unique_ptr<WaylandConnection> view_; // the test's own look at the toplevels
    std::shared_ptr<ToplevelWatch> watch_;
    std::unique_ptr<WaylandKeystrokeSynthesizer> typist_;
    QProcess userKeyboard_;
    std::vector<std::unique_ptr<Receiver>> receivers_;
    int idleCount_ = 0;
    TypingReport last_;
};

void WaylandInjectionTest::initTestCase()
{
    // The user's keyboard, with the desktop's layout: the seat's keymap.
    userKeyboard_.setProcessChannelMode(QProcess::ForwardedErrorChannel);
    userKeyboard_.start(QStringLiteral(GLYPHER_USER_KEYBOARD), {QString::fromLatin1(Layout())});
    QVERIFY(userKeyboard_.waitForReadyRead(Wait));
    QCOMPARE(userKeyboard_.readLine().trimmed(), QByteArray("ready"));

    view_ = WaylandConnection::Open();
    QVERIFY(view_ != nullptr && view_->Toplevels().Available());
    watch_ = std::make_shared<ToplevelWatch>();
    QVERIFY(watch_->Available());
    typist_ = std::make_unique<WaylandKeystrokeSynthesizer>(watch_);
    QCOMPARE(typist_->Availability(), TypingAvailability::Available);
    typist_->SetIdleHandler([this](const TypingReport& report) {
        ++idleCount_;
        last_ = report;
    });
    // The tool's window: an X11 client on XWayland, as the tool is.
    tool_ = std::make_unique<QWidget>();
    tool_->setWindowTitle(QStringLiteral("Gl¥Ph€R under test"));
    tool_->resize(300, 100);
}

void WaylandInjectionTest::cleanupTestCase()
{
    typist_.reset();
    receivers_.clear();
    userKeyboard_.closeWriteChannel();
    userKeyboard_.waitForFinished(5000);
}

QString WaylandInjectionTest::ActiveTitle()
{
    view_->Roundtrip(std::chrono::milliseconds(2000));
    const Toplevel* active = view_->Toplevels().Active();
    return active != nullptr ? QString::fromStdString(active->title) : QString();
}

QString WaylandInjectionTest::ShownTitle(const QString& title)
{
    view_->Roundtrip(std::chrono::milliseconds(2000));
    const Toplevel* toplevel = view_->Toplevels().LastActive(
        [&](const Toplevel& t) { return !IsTitleOf(QString::fromStdString(t.title), title); });
    return toplevel != nullptr ? QString::fromStdString(toplevel->title) : QString();
}

void WaylandInjectionTest::Focus(const QString& title)
{
    view_->Roundtrip(std::chrono::milliseconds(2000));
    const Toplevel* toplevel = view_->Toplevels().LastActive(
        [&](const Toplevel& t) { return !IsTitleOf(QString::fromStdString(t.title), title); });
    // Every window here took the focus once, when it opened.
    if (toplevel == nullptr)
        QFAIL(qPrintable(QStringLiteral("no window titled ") + title));
    QVERIFY(view_->Toplevels().Activate(toplevel->id, view_->Seat()));
    view_->Flush(std::chrono::milliseconds(2000));
    QTRY_VERIFY_WITH_TIMEOUT(IsTitleOf(ActiveTitle(), title), Wait);
}

void WaylandInjectionTest::UserKeys(const QByteArray& codes)
{
    userKeyboard_.write(codes + '\n');
    QVERIFY(userKeyboard_.waitForReadyRead(Wait));
    QCOMPARE(userKeyboard_.readLine().trimmed(), QByteArray("done"));
}

void WaylandInjectionTest::StartReceivers()
{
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
        for (const QString& argument : kind.arguments)
            arguments << QString(argument)
                             .replace(QStringLiteral("%1"), title)
                             .replace(QStringLiteral("%2"), path)
                             .replace(QStringLiteral("%3"), own);
        std::function<QString(const QString&)> shownTitle;
        if (kind.linesInTitle)
            shownTitle = [this](const QString& of) { return ShownTitle(of); };
        auto started = std::make_unique<Receiver>(kind.name, title, path, shownTitle);
        QVERIFY2(started->Start(kind.program, arguments, kind.platform), kind.name.constData());
        // A new window takes the focus on sway.
        QTRY_COMPARE_WITH_TIMEOUT(ActiveTitle(), title, Wait);
        receivers_.push_back(std::move(started));
    }
    tool_->show();
    QVERIFY(QTest::qWaitForWindowExposed(tool_.get()));
    QTRY_COMPARE_WITH_TIMEOUT(ActiveTitle(), tool_->windowTitle(), Wait);
}

Receiver& WaylandInjectionTest::ReceiverNamed(const QByteArray& name)
{
    for (auto& receiver : receivers_)
        if (receiver->Name() == name)
            return *receiver;
    qFatal("no receiver %s", name.constData());
}

TypingReport WaylandInjectionTest::WaitIdle(int before)
{
    [&] { QTRY_VERIFY_WITH_TIMEOUT(idleCount_ > before, 60000); }();
    return last_;
}

void WaylandInjectionTest::NewlineInto(Receiver& receiver)
{
    const qsizetype lines = receiver.Lines().size();
    // An X window that had the focus a moment ago may ask for it back once
    // it gets round to it (the Qt field on XWayland, late on a busy machine,
    // in 3 of 5 runs here): the focus must hold a while before the key.
    for (int attempt = 0; attempt < 5; ++attempt) {
        Focus(receiver.Title());
        QTest::qWait(300);
        if (IsTitleOf(ActiveTitle(), receiver.Title()))
            break;
    }
    UserKeys("28"); // Return
    QTRY_COMPARE_WITH_TIMEOUT(receiver.Lines().size(), lines + 1, Wait);
}

void WaylandInjectionTest::nothingElseCanTakeTheFocus()
{
    // Only the tool's window is there: no window to hand the focus to, so
    // nothing may be typed.
    tool_->show();
    QVERIFY(QTest::qWaitForWindowActive(tool_.get()));
    QTRY_COMPARE_WITH_TIMEOUT(ActiveTitle(), tool_->windowTitle(), Wait);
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
    QTRY_COMPARE_WITH_TIMEOUT(ActiveTitle(), target.Title(), Wait);
    QTRY_VERIFY_WITH_TIMEOUT(typist_->FocusIsOutside({tool_->winId()}), Wait);
}

void WaylandInjectionTest::typesEveryTextExactly_data()
{
    QTest::addColumn<QByteArray>("receiver");
    QTest::addColumn<QString>("text");
    for (const char* name : {"qt-wayland", "foot", "xwayland-qt", "xterm", "gtk3", "chromium"})
        for (const auto& [label, text] : InjectedTexts())
            QTest::newRow(QByteArray(name + QByteArray(": ") + label).constData()) << QByteArray(name) << text;
}

void WaylandInjectionTest::TypeAndCompare(Receiver& receiver, const QString& text)
{
    // Typing queued before has ended: the user's keymap is back a moment
    // after the last key (after an Enter, once its line arrived).
    QTRY_VERIFY_WITH_TIMEOUT(!TypingUnderWay(), Wait);
    const QByteArray keymapBefore = SeatKeymap();
    QVERIFY(!keymapBefore.isEmpty());
    const qsizetype linesBefore = receiver.Lines().size();
    int idleBefore = idleCount_;
    QVERIFY(typist_->FocusIsOutside({tool_->winId()}));
    QVERIFY(typist_->TypeText(QStringLiteral(" ") + text));
    QVERIFY(typist_->PressEnter());
    // The report of typing queued before and not awaited (the Enters of
    // texts refused) may reach this thread only now: the one awaited is
    // this text's.
    const auto queued = static_cast<long long>((QStringLiteral(" ") + text).toUcs4().size());
    TypingReport report = WaitIdle(idleBefore);
    while (report.queuedCharacters != queued && !QTest::currentTestFailed()) {
        idleBefore = idleCount_;
        report = WaitIdle(idleBefore);
    }
    QCOMPARE(report.problem, TypingEnd::Completed);
    QCOMPARE(report.typedCharacters, report.queuedCharacters);
    QTRY_COMPARE_WITH_TIMEOUT(receiver.Lines().size(), linesBefore + 1, Wait);
    QCOMPARE(receiver.Lines().last(), (QStringLiteral(" ") + text).toUtf8());
    QCOMPARE(SeatKeymap(), keymapBefore);
    QVERIFY(receiver.Running()); // a keymap it could not read would have ended it
}

void WaylandInjectionTest::typesEveryTextExactly()
{
    QFETCH(QByteArray, receiver);
    QFETCH(QString, text);
    StartReceivers();
    Receiver& target = ReceiverNamed(receiver);
    Focus(target.Title());
    TypeAndCompare(target, text);
    // The user's own keys type as before.
    const qsizetype lines = target.Lines().size();
    UserKeys("16 17 18 28");
    QTRY_COMPARE_WITH_TIMEOUT(target.Lines().size(), lines + 1, Wait);
    QCOMPARE(target.Lines().last(), QweUnderLayout());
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
        TypeAndCompare(target, QStringLiteral("Salut À TOUS, ça va ? ><((((°> Ñ"));
        TypeAndCompare(target, QStringLiteral("aBcDeF 123 !?"));
        const qsizetype lines = target.Lines().size();
        UserKeys("16 17 18 28");
        QTRY_COMPARE_WITH_TIMEOUT(target.Lines().size(), lines + 1, Wait);
        QCOMPARE(target.Lines().last(), QweUnderLayout().toUpper());
    }
    UserKeys("58");
    Receiver& target = ReceiverNamed("qt-wayland");
    Focus(target.Title());
    const qsizetype lines = target.Lines().size();
    UserKeys("16 17 18 28");
    QTRY_COMPARE_WITH_TIMEOUT(target.Lines().size(), lines + 1, Wait);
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
    const int idleBefore = idleCount_;
    QCOMPARE(::kill(static_cast<pid_t>(target.Pid()), SIGSTOP), 0);
    QVERIFY(typist_->TypeText(text));
    QVERIFY(typist_->PressEnter());
    const TypingReport report = WaitIdle(idleBefore);
    QCOMPARE(SeatKeymap(), keymapBefore);
    QCOMPARE(::kill(static_cast<pid_t>(target.Pid()), SIGCONT), 0);
    QCOMPARE(report.problem, TypingEnd::Completed);
    QTRY_COMPARE_WITH_TIMEOUT(target.Lines().size(), lines + 1, Wait);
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
        const int idleBefore = idleCount_;
        QVERIFY(typist_->TypeText(text));
        QVERIFY(typist_->PressEnter());
        QCOMPARE(WaitIdle(idleBefore).problem, TypingEnd::Completed);
    }
    // All thirty, or the field holds what lost Enters left there: the user's
    // own Enter ends it.
    const bool allArrived = QTest::qWaitFor([&] { return target.Lines().size() >= lines + 30; }, 5000);
    UserKeys("28");
    QTRY_VERIFY_WITH_TIMEOUT(target.Lines().size() > lines, Wait);
    QTest::qWait(300);
    const QList<QByteArray> got = target.Lines().mid(lines);
    int exact = 0;
    for (qsizetype pass = 0; pass < std::min(got.size(), expected.size()); ++pass)
        exact += got.at(pass) == expected.at(pass);
    QVERIFY2(allArrived && got.size() == 31 && exact == 30 && got.last().isEmpty(),
             qPrintable(QStringLiteral("%1 of 30 results exact, %2 lines for 30 Enters").arg(exact).arg(got.size() - 1)));
}

void WaylandInjectionTest::refusesControlCharactersAsAWhole()
{
    StartReceivers();
    Receiver& target = ReceiverNamed("qt-wayland");
    Focus(target.Title());
    const qsizetype lines = target.Lines().size();
    // A text refused whole leaves out nothing but itself: its Enter still
    // follows, as after any text the typist cannot take.
    const QStringList refused {QStringLiteral(" a\u0001b"), QStringLiteral(" a\tb"), QStringLiteral(" \u0085")};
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
    const int idleBefore = idleCount_;
    QVERIFY(typist_->TypeText(text));
    QVERIFY(typist_->PressEnter());
    QCOMPARE(::kill(static_cast<pid_t>(target.Pid()), SIGSTOP), 0);
    QTest::qWait(200);
    QCOMPARE(::kill(static_cast<pid_t>(target.Pid()), SIGCONT), 0);
    QCOMPARE(WaitIdle(idleBefore).problem, TypingEnd::Completed);
    QTRY_COMPARE_WITH_TIMEOUT(target.Lines().size(), lines + 1, Wait);
    QCOMPARE(target.Lines().last(), text.toUtf8());
    QVERIFY(target.Running());
}

void WaylandInjectionTest::focusMovedStopsWithoutEnter()
{
    StartReceivers();
    Receiver& first = ReceiverNamed("qt-wayland");
    Receiver& second = ReceiverNamed("xwayland-qt");
    Focus(first.Title());
    const QByteArray keymapBefore = SeatKeymap();
    const qsizetype firstLines = first.Lines().size();
    const qsizetype secondLines = second.Lines().size();
    const int idleBefore = idleCount_;
    QVERIFY(typist_->TypeText(QString(30000, QLatin1Char('x'))));
    QVERIFY(typist_->PressEnter());
    QTRY_VERIFY_WITH_TIMEOUT(TypingUnderWay(), Wait);
    // The user clicks another window while the text is being typed.
    Focus(second.Title());
    const TypingReport report = WaitIdle(idleBefore);
    QCOMPARE(report.problem, TypingEnd::FocusMoved);
    QVERIFY(report.typedCharacters < report.queuedCharacters);
    QCOMPARE(SeatKeymap(), keymapBefore);
    // No Enter went anywhere: neither field has sent a line.
    QCOMPARE(first.Lines().size(), firstLines);
    QCOMPARE(second.Lines().size(), secondLines);
    NewlineInto(first);
    NewlineInto(second);
    QVERIFY(first.Lines().last().size() < 30000);
}

void WaylandInjectionTest::enterOfAPassCutOffGoesNowhere_data()
{
    // The Enter reaches the typist only after the text's typing has ended:
    // the focus moved while the text was typed, or after it, before the Enter.
    QTest::addColumn<int>("length");
    QTest::addColumn<bool>("moveWhileTyping");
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
    int idleBefore = idleCount_;
    QVERIFY(typist_->FocusIsOutside({tool_->winId()}));
    QVERIFY(typist_->TypeText(QString(length, QLatin1Char('w'))));
    if (moveWhileTyping) {
        QTRY_VERIFY_WITH_TIMEOUT(TypingUnderWay(), Wait);
        Focus(second.Title());
        QCOMPARE(WaitIdle(idleBefore).problem, TypingEnd::FocusMoved);
    } else {
        QCOMPARE(WaitIdle(idleBefore).problem, TypingEnd::Completed);
        Focus(second.Title());
    }
    // The pass's Enter, then a pass of its own into the window that has the focus now.
    idleBefore = idleCount_;
    QVERIFY(typist_->PressEnter());
    if (!moveWhileTyping) {
        const TypingReport report = WaitIdle(idleBefore);
        QCOMPARE(report.problem, TypingEnd::FocusMoved);
        idleBefore = idleCount_;
    }
    QVERIFY(typist_->TypeText(QStringLiteral(" suite")));
    QVERIFY(typist_->PressEnter());
    QCOMPARE(WaitIdle(idleBefore).problem, TypingEnd::Completed);
    QTRY_COMPARE_WITH_TIMEOUT(second.Lines().size(), secondLines + 1, Wait);
    // No Enter before it. The keys typed between the focus change and the
    // typist's next look at the focus (every 32 keys) land in the new window.
    const QByteArray line = second.Lines().last();
    QVERIFY2(line.endsWith(" suite") && line.size() - 6 <= 64 && line.count('w') == line.size() - 6, line.constData());
    QCOMPARE(first.Lines().size(), firstLines);
    NewlineInto(first);
    QVERIFY(first.Lines().last().size() <= length);
}

void WaylandInjectionTest::stopAndRestoreMidTypingPutsTheKeymapBack()
{
    StartReceivers();
    Receiver& target = ReceiverNamed("foot");
    Focus(target.Title());
    const QByteArray keymapBefore = SeatKeymap();
    const qsizetype lines = target.Lines().size();
    const int idleBefore = idleCount_;
    QVERIFY(typist_->TypeText(QString(3000, QLatin1Char('y'))));
    QVERIFY(typist_->PressEnter());
    QVERIFY(typist_->TypeText(QString(3000, QLatin1Char('z'))));
    QVERIFY(typist_->PressEnter());
    QTRY_VERIFY_WITH_TIMEOUT(TypingUnderWay(), Wait);
    // The window closes mid-typing: when StopAndRestore returns, the user's
    // keymap is back.
    typist_->StopAndRestore();
    QCOMPARE(SeatKeymap(), keymapBefore);
    const TypingReport report = WaitIdle(idleBefore);
    QCOMPARE(report.problem, TypingEnd::Interrupted);
    QVERIFY(report.typedCharacters < 3000);
    QCOMPARE(target.Lines().size(), lines);
    NewlineInto(target);
    QVERIFY(!target.Lines().last().contains('z'));
}

void WaylandInjectionTest::killedMidTypingLeavesTheLayoutTypingAsBefore()
{
    StartReceivers();
    Receiver& target = ReceiverNamed("qt-wayland");
    Focus(target.Title());
    const QByteArray keymapBefore = SeatKeymap();
    const qsizetype lines = target.Lines().size();
    QProcess driver;
    driver.setProcessChannelMode(QProcess::ForwardedErrorChannel);
    driver.start(QStringLiteral(GLYPHER_TYPIST_DRIVER), {});
    QVERIFY(driver.waitForStarted(Wait));
    driver.write(QByteArray(30000, 'k'));
    driver.closeWriteChannel();
    QTRY_VERIFY_WITH_TIMEOUT(TypingUnderWay(), Wait);
    driver.kill();
    QVERIFY(driver.waitForFinished(Wait));
    QCOMPARE(target.Lines().size(), lines); // no Enter
    // The user's next key brings the user's keyboard back, keymap and all.
    UserKeys("16 17 18 28");
    QTRY_COMPARE_WITH_TIMEOUT(target.Lines().size(), lines + 1, Wait);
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
    driver.start(QStringLiteral(GLYPHER_TYPIST_DRIVER), {});
    QVERIFY(driver.waitForStarted(Wait));
    driver.write(QStringLiteral(" 😀 et la suite").toUtf8());
    driver.closeWriteChannel();
    // The paste keymap is in force: Shift+Insert has gone, the fetch is awaited.
    QTRY_VERIFY_WITH_TIMEOUT(TypingUnderWay() && SeatKeymap().contains("Insert"), Wait);
    driver.kill();
    QVERIFY(driver.waitForFinished(Wait));
    QCOMPARE(::kill(static_cast<pid_t>(target.Pid()), SIGCONT), 0);
    UserKeys("16 17 18 28");
    QTRY_COMPARE_WITH_TIMEOUT(target.Lines().size(), lines + 1, Wait);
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
    QFile keyLog(dir_.filePath(QStringLiteral("gtk3.txt.keys")));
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
    QVERIFY(typist.PressEnter());
    QElapsedTimer sincePasteKeymap;
    QTRY_VERIFY_WITH_TIMEOUT(TypingUnderWay() && SeatKeymap().contains("Insert"), Wait);
    sincePasteKeymap.start();
    if (!beforeThePasteKey)
        QTRY_VERIFY_WITH_TIMEOUT(insertsSeen() > insertsBefore, Wait);
    Focus(second.Title());
    // Within the typist's 5 s: otherwise the case was not the one meant.
    QVERIFY2(sincePasteKeymap.elapsed() < 5000, qPrintable(QString::number(sincePasteKeymap.elapsed())));
    QTRY_VERIFY_WITH_TIMEOUT(idle.has_value(), 2 * Wait);
    const TypingReport report = *idle;
    QCOMPARE(report.problem, TypingEnd::FocusMoved);
    QCOMPARE(SeatKeymap(), keymapBefore);
    QTest::qWait(300);
    QCOMPARE(first.Lines().size(), firstLines);
    QCOMPARE(second.Lines().size(), secondLines);
    NewlineInto(second);
    QCOMPARE(second.Lines().last(), QByteArray()); // nothing reached the second window
    NewlineInto(first);
    QCOMPARE(first.Lines().last(), QByteArray(" a")); // typed before the stretch, and nothing after
}

int main(int argc, char** argv)
{
    // The tool's windows are X11 clients on XWayland.
    if (qEnvironmentVariableIsEmpty("QT_QPA_PLATFORM"))
        qputenv("QT_QPA_PLATFORM", "xcb");
    QApplication app(argc, argv);
    WaylandInjectionTest test;
    return QTest::qExec(&test, argc, argv);
}

#include "WaylandInjectionTest.moc"
