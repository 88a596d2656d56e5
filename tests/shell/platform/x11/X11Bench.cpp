#include "X11Bench.hpp"

#include <QFile>
#include <QProcess>
#include <QTest>

#include "../InjectedTexts.hpp"
#include "KeyboardState.hpp"
#include "platform/x11/X11KeystrokeSynthesizer.hpp"

// Xlib last: its macros clash with Qt names.
#include <X11/Xlib.h>
#include <X11/extensions/XTest.h>
#include <X11/keysym.h>

namespace glypher::shell::test {

namespace {

constexpr int Wait = 10000;

void TapKey(Display* display, KeySym sym)
{
    const KeyCode code = XKeysymToKeycode(display, sym);
    XTestFakeKeyEvent(display, code, True, CurrentTime);
    XTestFakeKeyEvent(display, code, False, CurrentTime);
    XSync(display, False);
}

} // namespace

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

X11Bench::X11Bench(bool terminal) : terminal_(terminal) {}

KeystrokeSynthesizer& X11Bench::Typist() { return *synthesizer_; }

X11KeystrokeSynthesizer& X11Bench::Synthesizer() { return *synthesizer_; }

X11Bench::~X11Bench()
{
    synthesizer_.reset();
    other_.reset();
    xterm_.reset();
    field_.reset();
    if (display_ != nullptr)
        XCloseDisplay(display_);
}

void X11Bench::Start()
{
    display_ = XOpenDisplay(nullptr);
    QVERIFY(display_ != nullptr);
    // Spares given back after every text, so that each comparison sees the
    // map as it was; keeping them is tested on its own.
    X11KeystrokeOptions perText;
    perText.keepBindings = false;
    synthesizer_ = std::make_unique<X11KeystrokeSynthesizer>(perText);
    QCOMPARE(synthesizer_->Availability(), TypingAvailability::Available);
    field_ = StartField("qt");
    QVERIFY(field_ != nullptr);
    QVERIFY(field_->WaitReady(20000));
    QTRY_VERIFY_WITH_TIMEOUT(!synthesizer_->FocusIsOutside({field_->Window()}), Wait);
    if (terminal_)
        StartTerminal();
}

std::unique_ptr<Receiver> X11Bench::StartField(const QByteArray& name)
{
    const QString path = dir_.filePath(QString::fromLatin1(name) + QStringLiteral(".txt"));
    QFile::remove(path);
    auto field = std::make_unique<Receiver>(name, QString::fromLatin1(name), path);
    if (!field->Start(QStringLiteral(GLYPHER_RECEIVER), {path}))
        return nullptr;
    return field;
}

void X11Bench::StartTerminal()
{
    const QString output = dir_.filePath(QStringLiteral("xterm.txt"));
    const QString windowFile = dir_.filePath(QStringLiteral("xterm.wid"));
    xterm_ = std::make_unique<Receiver>("xterm", QStringLiteral("xterm"), output);
    const QString script = QStringLiteral("printf %s \"$WINDOWID\" > '%1'; stty -echo; exec cat >> '%2'").arg(windowFile, output);
    QVERIFY(xterm_->Start(QStringLiteral("xterm"),
                          {QStringLiteral("-u8"), QStringLiteral("-e"), QStringLiteral("sh"), QStringLiteral("-c"), script},
                          {{QStringLiteral("LC_ALL"), QStringLiteral("C.UTF-8")}}));
    QByteArray window;
    QTRY_VERIFY_WITH_TIMEOUT(([&] {
                                 QFile file(windowFile);
                                 window = file.open(QIODevice::ReadOnly) ? file.readAll() : QByteArray();
                                 return !window.isEmpty();
                             }()),
                             20000);
    xterm_->SetWindow(static_cast<WId>(window.toULongLong()));
    QTRY_VERIFY_WITH_TIMEOUT(([&] {
                                 XWindowAttributes attributes {};
                                 return XGetWindowAttributes(display_, static_cast<Window>(xterm_->Window()), &attributes)
                                     && attributes.map_state == IsViewable;
                             }()),
                             Wait);
}

QList<QByteArray> X11Bench::ReceiverNames() const
{
    if (terminal_)
        return {"qt", "xterm"};
    return {"qt"};
}

bool X11Bench::HasReceiver(const QByteArray& name) const
{
    return name == "qt" || (name == "xterm" && xterm_ != nullptr) || (other_ != nullptr && other_->Name() == name);
}

Receiver& X11Bench::ReceiverNamed(const QByteArray& name)
{
    if (name == "xterm" && xterm_ != nullptr)
        return *xterm_;
    if (other_ != nullptr && other_->Name() == name)
        return *other_;
    if (name != "qt")
        qFatal("no receiver %s", name.constData());
    return *field_;
}

WId X11Bench::FocusedWindow() const
{
    Window focus = None;
    int revertTo = 0;
    XGetInputFocus(display_, &focus, &revertTo);
    return static_cast<WId>(focus);
}

void X11Bench::Focus(Receiver& receiver)
{
    if (other_ != nullptr && &receiver != other_.get()) {
        // The window that took the focus goes. The focus comes back to the
        // receiver from the window manager: the server first reverts it to
        // PointerRoot (the receiver is under the pointer), then openbox parks
        // it on its own window and only then gives it to the receiver. A text
        // begun before that would rightly stop when the focus moves to the
        // parking window.
        other_.reset();
        if (&receiver == field_.get()) {
            QTRY_VERIFY_WITH_TIMEOUT(FocusedWindow() == field_->Window(), Wait);
            return;
        }
    }
    if (!synthesizer_->FocusIsOutside({receiver.Window()}))
        return;
    // A click into it (openbox may not focus a window that opens after
    // synthetic typing).
    int x = 0, y = 0;
    Window child = None;
    XTranslateCoordinates(display_, static_cast<Window>(receiver.Window()), DefaultRootWindow(display_), 20, 20, &x, &y,
                          &child);
    XTestFakeMotionEvent(display_, -1, x, y, CurrentTime);
    XTestFakeButtonEvent(display_, 1, True, CurrentTime);
    XTestFakeButtonEvent(display_, 1, False, CurrentTime);
    XSync(display_, False);
    QTRY_VERIFY_WITH_TIMEOUT(!synthesizer_->FocusIsOutside({receiver.Window()}), Wait);
}

QByteArray X11Bench::KeyboardState()
{
    QByteArray keys;
    for (const int key : KeysDown(display_))
        keys += QByteArray::number(key) + ' ';
    return "keys down: " + keys + "\nmodifiers: " + ModifierState(display_) + "\n" + KeymapDump(display_);
}

void X11Bench::PressUsersEnter() { TapKey(display_, XK_Return); }

void X11Bench::NewlineInto(Receiver& receiver)
{
    if (&receiver == other_.get()) {
        // Once its window is shown and active.
        if (receiver.Window() == 0)
            QVERIFY(receiver.WaitReady(20000));
    } else {
        Focus(receiver);
    }
    const qsizetype lines = receiver.Lines().size();
    PressUsersEnter();
    QTRY_COMPARE_WITH_TIMEOUT(receiver.Lines().size(), lines + 1, Wait);
}

void X11Bench::UserTypesAsBefore(Receiver& receiver)
{
    // The keys of q, w and e type them, no modifier left down.
    Focus(receiver);
    const qsizetype lines = receiver.Lines().size();
    for (const KeySym sym : {KeySym {XK_q}, KeySym {XK_w}, KeySym {XK_e}, KeySym {XK_Return}})
        TapKey(display_, sym);
    QTRY_COMPARE_WITH_TIMEOUT(receiver.Lines().size(), lines + 1, Wait);
    QCOMPARE(receiver.Lines().last(), QByteArray("qwe"));
}

void X11Bench::Settle() { mapSettled_ = KeymapDump(display_); }

void X11Bench::WaitTypingUnderWay(const QString& text)
{
    // Off the map, the map changes first; on it, keys just go.
    if (text.startsWith(QLatin1Char('A')))
        QTest::qWait(100);
    else
        QTRY_VERIFY_WITH_TIMEOUT(KeymapDump(display_) != mapSettled_, Wait);
}

QList<FocusMove> X11Bench::FocusMoves() const
{
    // Several runs: the window takes the focus at another moment each time.
    QList<FocusMove> moves;
    for (int run = 1; run <= 4; ++run) {
        moves.append({"off the map, run " + QByteArray::number(run), LongOffLayoutText(3000), "qt", "new window"});
        moves.append({"on the map, run " + QByteArray::number(run), QString(3000, QLatin1Char('A')), "qt", "new window"});
    }
    return moves;
}

Receiver& X11Bench::TakeFocus(const QByteArray& to)
{
    // A window opens and takes the focus.
    other_ = StartField(to);
    if (other_ == nullptr)
        qFatal("the other window does not start");
    return *other_;
}

QString X11Bench::LongText() const { return LongOffLayoutText(3000); }

} // namespace glypher::shell::test
