// The remote-desktop typist on a headless mutter whose desktop portal has
// GNOME's back-end (xdg-desktop-portal-gnome): that back-end asks the user,
// in a dialog of its own, before it lends the keyboard. Every answer is
// given as a user would, by clicks through the compositor on the real
// dialog: consent given (the text arrives exact, pasted pieces included,
// and a second text brings no second dialog), refused with the dialog's
// Cancel button or by closing it (nothing typed, no Enter, no second
// dialog, and mutter's own service never stands in), and no answer at all
// (the wait ends, it is told, nothing is typed and the dialog goes away).
// Each case has a typist of its own, as the tool started anew would.
#include <QApplication>
#include <QClipboard>
#include <QDBusConnection>
#include <QDBusConnectionInterface>
#include <QDir>
#include <QElapsedTimer>
#include <QFile>
#include <QProcess>
#include <QRect>
#include <QTemporaryDir>
#include <QTest>
#include <QWidget>
#include <memory>
#include <optional>

#include "glypher/DecorationState.hpp"
#include "glypher/Waves.hpp"
#include "SessionTool.hpp"
#include "platform/remotedesktop/RemoteDesktopKeystrokeSynthesizer.hpp"
#include "platform/remotedesktop/RemoteKeyboard.hpp"

using glypher::shell::TypingAvailability;
using glypher::shell::TypingEnd;
using glypher::shell::TypingReport;
using namespace glypher::shell::remotedesktop;

using glypher::shell::test::Run;
using glypher::shell::test::SessionTool;
using glypher::shell::test::SessionToolDoes;

namespace {

constexpr int Wait = 20000;
const QString DialogApp = QStringLiteral("xdg-desktop-portal-gnome");

struct Window {
    QString app;
    QString title;
    QRect client;
    QRect frame;
};

QList<Window> Windows()
{
    QList<Window> windows;
    for (const QByteArray& line : SessionTool({QStringLiteral("windows")}).split('\n')) {
        const QList<QByteArray> f = line.split('\t');
        if (f.size() >= 11)
            windows.append({QString::fromUtf8(f.at(9)), QString::fromUtf8(f.at(10)),
                            QRect(f.at(1).toInt(), f.at(2).toInt(), f.at(3).toInt(), f.at(4).toInt()),
                            QRect(f.at(5).toInt(), f.at(6).toInt(), f.at(7).toInt(), f.at(8).toInt())});
    }
    return windows;
}

// The consent dialogs of GNOME's back-end on the screen.
QList<Window> Dialogs()
{
    QList<Window> dialogs;
    for (const Window& window : Windows())
        if (window.app == DialogApp)
            dialogs.append(window);
    return dialogs;
}

QString FocusedTitle()
{
    const QList<QByteArray> fields = SessionTool({QStringLiteral("focused")}).split('\t');
    return fields.size() >= 11 ? QString::fromUtf8(fields.at(10)) : QString();
}

QString ScreenshotPath(const QString& name)
{
    return QDir(qEnvironmentVariable("GLYPHER_SCREENSHOT_DIR", QDir::tempPath())).filePath(name);
}

// A text the tool makes, with characters that the US layout lacks (pasted).
QString DecoratedText()
{
    glypher::DecorationState state;
    state.SetMessage(U"Salut à tous, ça va ?");
    state.SetLeftOrnament(glypher::Text(glypher::WaveTable[4].Left));
    const glypher::Text result = state.Result();
    return QString::fromUcs4(result.data(), static_cast<qsizetype>(result.size()));
}

} // namespace

class GnomeConsentTest : public QObject {
    Q_OBJECT

private slots:
    void initTestCase();
    void cleanupTestCase();
    void consentGivenOnceServesEveryText();
    void refusalIsFinalAndNothingStandsIn_data();
    void refusalIsFinalAndNothingStandsIn();
    void unansweredDialogEndsTheWaitAndGoesAway();

private:
    void FocusReceiver();
    Window AwaitDialog(const QString& screenshot = {});
    void ClickIn(const Window& dialog, QPoint point);
    TypingReport WaitIdle(int before, int timeout = 60000);
    QList<QByteArray> Lines() const;
    void UserNewline();
    std::unique_ptr<RemoteDesktopKeystrokeSynthesizer> NewTypist(std::chrono::milliseconds consentWait);

    QTemporaryDir dir_;
    std::unique_ptr<QWidget> tool_;
    QProcess receiver_;
    QString receiverTitle_ = QStringLiteral("receiver qt-wayland");
    QString output_;
    int idleCount_ = 0;
    TypingReport last_;
    const QString clipboardText_ = QStringLiteral("le résultat ><((((°> du presse-papiers");
};

void GnomeConsentTest::initTestCase()
{
    // The portal answers for remote desktops through GNOME's back-end, and
    // mutter's own service is there too: the one a typist must not fall back to.
    QDBusConnection bus = QDBusConnection::sessionBus();
    QVERIFY(PortalOffersRemoteDesktop(bus));
    QVERIFY(MutterOffersRemoteDesktop(bus));
    QVERIFY(bus.interface()->isServiceRegistered(QStringLiteral("org.freedesktop.impl.portal.desktop.gnome")));
    QVERIFY(Dialogs().isEmpty());

    // The tool's window (an X11 client on XWayland, as the tool is), its
    // result on the clipboard, copied while it has the focus.
    tool_ = std::make_unique<QWidget>();
    tool_->setWindowTitle(QStringLiteral("Gl¥Ph€R under test"));
    tool_->resize(300, 100);
    tool_->move(900, 620);
    tool_->show();
    QVERIFY(QTest::qWaitForWindowExposed(tool_.get()));
    QTRY_COMPARE_WITH_TIMEOUT(FocusedTitle(), tool_->windowTitle(), Wait);
    QGuiApplication::clipboard()->setText(clipboardText_);
    QTRY_COMPARE_WITH_TIMEOUT(Run(QStringLiteral("wl-paste"), {QStringLiteral("--no-newline")}).value_or(QByteArray()),
                              clipboardText_.toUtf8(), Wait);

    // The chat window the text is for: a Qt field, a native Wayland window.
    output_ = dir_.filePath(QStringLiteral("received.txt"));
    QProcessEnvironment environment = QProcessEnvironment::systemEnvironment();
    environment.insert(QStringLiteral("LANG"), QStringLiteral("C.UTF-8"));
    environment.insert(QStringLiteral("QT_QPA_PLATFORM"), QStringLiteral("wayland"));
    receiver_.setProcessEnvironment(environment);
    receiver_.setProcessChannelMode(QProcess::ForwardedErrorChannel);
    receiver_.start(QStringLiteral(GLYPHER_RECEIVER),
                    {QStringLiteral("-qwindowtitle"), receiverTitle_, output_});
    QVERIFY(receiver_.waitForStarted(Wait));
    QTRY_COMPARE_WITH_TIMEOUT(FocusedTitle(), receiverTitle_, Wait);
}

void GnomeConsentTest::cleanupTestCase()
{
    receiver_.kill();
    receiver_.waitForFinished(Wait);
    tool_.reset();
}

std::unique_ptr<RemoteDesktopKeystrokeSynthesizer> GnomeConsentTest::NewTypist(std::chrono::milliseconds consentWait)
{
    // As the tool does: whatever the desktop offers.
    RemoteDesktopOptions options;
    options.service = KeyboardService::Automatic;
    options.consentWait = consentWait;
    auto typist = std::make_unique<RemoteDesktopKeystrokeSynthesizer>(options);
    typist->SetIdleHandler([this](const TypingReport& report) {
        ++idleCount_;
        last_ = report;
    });
    return typist;
}

QList<QByteArray> GnomeConsentTest::Lines() const
{
    QFile file(output_);
    if (!file.open(QIODevice::ReadOnly))
        return {};
    QList<QByteArray> lines = file.readAll().split('\n');
    lines.removeLast();
    return lines;
}

TypingReport GnomeConsentTest::WaitIdle(int before, int timeout)
{
    [&] { QTRY_VERIFY_WITH_TIMEOUT(idleCount_ > before, timeout); }();
    return last_;
}

void GnomeConsentTest::FocusReceiver()
{
    // A click in the middle of its field, as the user would.
    for (const Window& window : Windows()) {
        if (window.title != receiverTitle_)
            continue;
        const QPoint middle = window.client.center();
        QVERIFY(SessionToolDoes({QStringLiteral("click"), QString::number(middle.x()), QString::number(middle.y())}));
        QTRY_COMPARE_WITH_TIMEOUT(FocusedTitle(), receiverTitle_, Wait);
        return;
    }
    QFAIL("the receiver's window is not on the screen");
}

void GnomeConsentTest::UserNewline()
{
    // The user's own Enter in the field: the line holds what the typist left there.
    const qsizetype lines = Lines().size();
    FocusReceiver();
    QVERIFY(SessionToolDoes({QStringLiteral("key"), QStringLiteral("Return")}));
    QTRY_COMPARE_WITH_TIMEOUT(Lines().size(), lines + 1, Wait);
}

Window GnomeConsentTest::AwaitDialog(const QString& screenshot)
{
    Window found;
    [&] {
        QTRY_COMPARE_WITH_TIMEOUT(Dialogs().size(), qsizetype(1), Wait);
        found = Dialogs().constFirst();
        // It has the keyboard: the typist must not type into it.
        QTRY_COMPARE_WITH_TIMEOUT(FocusedTitle(), found.title, Wait);
        // Drawn, not only mapped: its buttons are where the clicks go.
        QTest::qWait(300);
        if (!screenshot.isEmpty())
            QVERIFY(SessionToolDoes({QStringLiteral("screenshot"), ScreenshotPath(screenshot)}));
    }();
    return found;
}

void GnomeConsentTest::ClickIn(const Window& dialog, QPoint point)
{
    QVERIFY2(dialog.frame.contains(point), qPrintable(QStringLiteral("outside the dialog: %1,%2").arg(point.x()).arg(point.y())));
    QVERIFY(SessionToolDoes({QStringLiteral("click"), QString::number(point.x()), QString::number(point.y())}));
}

// Where GNOME's dialog has its controls, from the corners of its frame
// (measured on its screenshot): a header bar 46 pixels high with Cancel at
// its start and Share at its end, wherever the title and the frame's width
// put them; then the "Allow remote interaction" row, its switch at the end.
// Share stays greyed until the switch is on.
QPoint CancelButton(const QRect& frame) { return frame.topLeft() + QPoint(45, 23); }
QPoint ShareButton(const QRect& frame) { return {frame.right() - 45, frame.top() + 23}; }
QPoint InteractionSwitch(const QRect& frame) { return {frame.right() - 70, frame.top() + 74}; }

void GnomeConsentTest::consentGivenOnceServesEveryText()
{
    FocusReceiver();
    const qsizetype lines = Lines().size();
    int idleBefore = idleCount_;
    auto typist = NewTypist(std::chrono::milliseconds(Wait));
    const QString first = QStringLiteral(" ") + DecoratedText();
    QVERIFY(typist->TypeText(first));
    QVERIFY(typist->PressEnter());

    // The desktop asks once; the user allows remote interaction and shares.
    const Window dialog = AwaitDialog(QStringLiteral("gnome-consent-dialog.png"));
    QTest::qWait(500);
    QCOMPARE(Lines().size(), lines); // nothing typed into the dialog meanwhile, nor anywhere
    QCOMPARE(typist->ServiceName(), std::string());
    ClickIn(dialog, InteractionSwitch(dialog.frame));
    QTest::qWait(300);
    ClickIn(dialog, ShareButton(dialog.frame));
    if (!QTest::qWaitFor([] { return Dialogs().isEmpty(); }, 5000)) {
        QVERIFY(SessionToolDoes({QStringLiteral("screenshot"), ScreenshotPath(QStringLiteral("gnome-consent-share-missed.png"))}));
        QFAIL("the dialog stayed after its switch and its Share button were clicked (see gnome-consent-share-missed.png)");
    }

    // The focus is back in the field, and the text went there whole, its
    // pasted pieces too, then its Enter.
    TypingReport report = WaitIdle(idleBefore);
    QCOMPARE(report.problem, TypingEnd::Completed);
    QCOMPARE(report.typedCharacters, report.queuedCharacters);
    QCOMPARE(typist->ServiceName(), std::string("portal"));
    QTRY_COMPARE_WITH_TIMEOUT(Lines().size(), lines + 1, Wait);
    QCOMPARE(QString::fromUtf8(Lines().last()), first);
    QCOMPARE(FocusedTitle(), receiverTitle_);
    QTRY_COMPARE_WITH_TIMEOUT(Run(QStringLiteral("wl-paste"), {QStringLiteral("--no-newline")}).value_or(QByteArray()),
                              clipboardText_.toUtf8(), Wait);

    // A second text in the same run: the session granted serves it, no dialog.
    idleBefore = idleCount_;
    const QString second = QStringLiteral(" encore ><((((°> déjà");
    QVERIFY(typist->TypeText(second));
    QVERIFY(typist->PressEnter());
    bool dialogSeen = false;
    const bool idle = QTest::qWaitFor([&] {
        dialogSeen = dialogSeen || !Dialogs().isEmpty();
        return idleCount_ > idleBefore;
    }, Wait);
    QVERIFY(!dialogSeen);
    QVERIFY(idle);
    report = WaitIdle(idleBefore);
    QCOMPARE(report.problem, TypingEnd::Completed);
    QTRY_COMPARE_WITH_TIMEOUT(Lines().size(), lines + 2, Wait);
    QCOMPARE(QString::fromUtf8(Lines().last()), second);
    QVERIFY(Dialogs().isEmpty());
}

void GnomeConsentTest::refusalIsFinalAndNothingStandsIn_data()
{
    QTest::addColumn<bool>("closed");
    QTest::newRow("Cancel clicked") << false;
    QTest::newRow("dialog closed") << true;
}

void GnomeConsentTest::refusalIsFinalAndNothingStandsIn()
{
    QFETCH(bool, closed);
    FocusReceiver();
    const qsizetype lines = Lines().size();
    const int idleBefore = idleCount_;
    auto typist = NewTypist(std::chrono::milliseconds(Wait));
    QVERIFY(typist->TypeText(QStringLiteral(" refusé ><((((°>")));
    QVERIFY(typist->PressEnter());
    const Window dialog = AwaitDialog();
    if (closed)
        QVERIFY(SessionToolDoes({QStringLiteral("close"), dialog.title}));
    else
        ClickIn(dialog, CancelButton(dialog.frame));
    QTRY_VERIFY_WITH_TIMEOUT(Dialogs().isEmpty(), Wait);

    // Told as refused, with nothing typed; mutter's own service, which asks
    // nobody, was not taken instead.
    const TypingReport report = WaitIdle(idleBefore);
    QCOMPARE(report.problem, TypingEnd::ConsentRefused);
    QCOMPARE(report.typedCharacters, 0);
    QCOMPARE(typist->Availability(), TypingAvailability::ConsentRefused);
    QCOMPARE(typist->ServiceName(), std::string());

    // For the rest of the run: the next text is turned away at once, and no
    // dialog comes back.
    QElapsedTimer asked;
    asked.start();
    QVERIFY(!typist->TypeText(QStringLiteral(" encore")));
    QVERIFY(!typist->PressEnter());
    QVERIFY(asked.elapsed() < 100);
    QTest::qWait(1500);
    QVERIFY(Dialogs().isEmpty());
    QCOMPARE(typist->ServiceName(), std::string());
    QCOMPARE(Lines().size(), lines); // no Enter went
    UserNewline();
    QCOMPARE(Lines().last(), QByteArray()); // and no character
}

void GnomeConsentTest::unansweredDialogEndsTheWaitAndGoesAway()
{
    FocusReceiver();
    const qsizetype lines = Lines().size();
    const int idleBefore = idleCount_;
    const auto consentWait = std::chrono::milliseconds(3000);
    auto typist = NewTypist(consentWait);
    QElapsedTimer waited;
    waited.start();
    QVERIFY(typist->TypeText(QStringLiteral(" sans réponse")));
    QVERIFY(typist->PressEnter());
    AwaitDialog();

    // Nobody answers: the wait ends, the text is told as not typed, and the
    // question is withdrawn. mutter's own service does not type it instead.
    const TypingReport report = WaitIdle(idleBefore, Wait);
    // One wait, not one more for the text that waited for the answer.
    QVERIFY2(waited.elapsed() < 2 * consentWait.count(), qPrintable(QString::number(waited.elapsed())));
    QCOMPARE(report.problem, TypingEnd::ConsentUnanswered);
    QCOMPARE(report.typedCharacters, 0);
    QCOMPARE(typist->ServiceName(), std::string());
    QTRY_VERIFY_WITH_TIMEOUT(Dialogs().isEmpty(), 5000);
    QTest::qWait(500);
    QVERIFY(Dialogs().isEmpty());
    QCOMPARE(Lines().size(), lines);
    UserNewline();
    QCOMPARE(Lines().last(), QByteArray());
}

int main(int argc, char** argv)
{
    // The tool's windows are X11 clients on XWayland.
    if (qEnvironmentVariableIsEmpty("QT_QPA_PLATFORM"))
        qputenv("QT_QPA_PLATFORM", "xcb");
    QApplication app(argc, argv);
    GnomeConsentTest test;
    return QTest::qExec(&test, argc, argv);
}

#include "GnomeConsentTest.moc"
