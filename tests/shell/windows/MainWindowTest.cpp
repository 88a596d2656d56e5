// Drives the real main window on an X11 desktop: its buttons, boxes, check
// box and label, what another X11 client reads from the clipboard, and what
// the window tells the user when a step fails.
#include <QCheckBox>
#include <QClipboard>
#include <QGuiApplication>
#include <QLabel>
#include <QLineEdit>
#include <QLocale>
#include <QProcess>
#include <QPushButton>
#include <QScreen>
#include <QSignalSpy>
#include <QTemporaryDir>
#include <QTest>
#include <QTimer>
#include <memory>
#include <optional>

#include "support/FindControl.hpp"
#include "glypher/Glypher.hpp"
#include "platform/fake/RecordingClipboard.hpp"
#include "platform/fake/RecordingKeystrokeSynthesizer.hpp"
#include "platform/fake/RecordingProcessLauncher.hpp"
#include "platform/fake/RecordingWindowSystem.hpp"
#include "platform/qt/QtClipboard.hpp"
#include "platform/qt/QtProcessLauncher.hpp"
#include "support/SequenceRandom.hpp"
#include "windows/Controls.hpp"
#include "windows/MainWindow.hpp"
#include "windows/Messages.hpp"

using namespace glypher;
using namespace glypher::shell;
using glypher::test::SequenceRandom;
using glypher::test::ValueForIndex;

namespace {

// r values that make DrawIndex(n) give each listed value in turn.
std::vector<float> Draws(std::initializer_list<std::pair<int, int>> valueAndRange)
{
    // Each pair is the wanted value and the range it is drawn from: {7, 13} gives the r that
    // yields 7 out of 13. The range must be the one the window really draws with at that step, or
    // the same r may land on another value.
    std::vector<float> values;
    for (auto [v, n] : valueAndRange)
        values.push_back(ValueForIndex(v, n));
    return values;
}

// What a separate X11 client reads from CLIPBOARD as UTF-8, or nothing when
// no client offers it. Our event loop keeps running so that Qt can answer.
std::optional<QString> ReadClipboardFromAnotherClient()
{
    // On each early return below, QProcess's destructor kills an xclip that is still running.
    QProcess xclip;
    xclip.start(QStringLiteral("xclip"), {"-o", "-selection", "clipboard", "-target", "UTF8_STRING"});
    if (!xclip.waitForStarted(5000))
        return std::nullopt;
    // waitForFinished() would block the event loop here. When this process owns the clipboard,
    // xclip waits for an answer from that very loop, and both would stand still until the timeout.
    if (!QTest::qWaitFor([&] { return xclip.state() == QProcess::NotRunning; }, 10000))
        return std::nullopt;
    // An exit code other than 0 stands for "nobody offers this". An empty text that is offered
    // ends with 0 and comes back as an empty string, so callers can tell the two apart.
    if (xclip.exitStatus() != QProcess::NormalExit || xclip.exitCode() != 0)
        return std::nullopt;
    return QString::fromUtf8(xclip.readAllStandardOutput());
}

// A main window together with the services it works on. Members are constructed in the order they
// are declared, so the window comes last and is destroyed first; moved up, it would be given
// services that do not exist yet. Tests change the fakes' public fields between clicks to steer
// the window.
struct Harness {
    // Both clipboards exist in every harness, and realClipboard picks the one the window uses.
    // With true, copies go to the desktop's clipboard and can be read by another client; with
    // false, they are listed in recordingClipboard.texts.
    explicit Harness(std::vector<float> draws, bool realClipboard = true, MainWindowSettings settings = {})
        : random(std::move(draws))
        , window(MainWindowServices {realClipboard ? static_cast<Clipboard&>(qtClipboard) : recordingClipboard,
                                     launcher, keystrokes, windows, random},
                 std::move(settings))
    {
    }

    template <typename T>
    T* Find(const char* name)
    {
        return FindControl<T>(window, name);
    }

    // The press and release are delivered directly to the button, so its handler has run by the
    // time this returns, and the result can be read on the next line.
    void Click(const char* button) { QTest::mouseClick(Find<QPushButton>(button), Qt::LeftButton); }
    void TypeMessage(const QString& text)
    {
        // Real key events make the box emit textEdited, which setText() does not. The text goes in
        // at the cursor and does not replace what the box already holds.
        Find<QLineEdit>("Text1")->setFocus();
        QTest::keyClicks(Find<QLineEdit>("Text1"), text);
    }
    QString Result() { return Find<QLineEdit>("Text2")->text(); }

    QtClipboard qtClipboard;
    RecordingClipboard recordingClipboard;
    RecordingProcessLauncher launcher;
    RecordingKeystrokeSynthesizer keystrokes;
    RecordingWindowSystem windows;
    SequenceRandom random;
    MainWindow window;
};

// The notice shows this text wrapped at the window's width, every line of it
// inside the window.
void ExpectReadable(const QWidget& window, const QLabel& notice, const QString& what)
{
    // The checks below return from this function alone: after a failure the caller carries on,
    // although the test is already marked as failed.
    const QRect client = window.rect();
    QVERIFY2(notice.isVisible(), qPrintable(what));
    QCOMPARE(notice.text(), what);
    QVERIFY2(client.contains(notice.geometry()), qPrintable(what));
    // heightForWidth() is the height the wrapped text needs at the label's present width. A label
    // lower than that would cut off its last lines.
    QVERIFY2(notice.height() >= notice.heightForWidth(notice.width()), qPrintable(what));
    // In whole pixels: for a client area 345 wide, 345 * 9 / 10 is 310, so the notice must be at
    // least 310 wide.
    QVERIFY2(notice.width() >= client.width() * 9 / 10, qPrintable(what));
}

} // namespace

class MainWindowTest : public QObject {
    Q_OBJECT

private slots:
    void opensEmptyCentredWithFocusInMessageBox();
    void controlsSitWhereTheLayoutSays_data();
    void controlsSitWhereTheLayoutSays();
    void tabVisitsTheControlsInOrder();
    void decoratingButtonsSetResultAndClipboard_data();
    void decoratingButtonsSetResultAndClipboard();
    void emptyTranslationLeavesEmptyTextOnClipboard();
    void pictureButtonStacksDecorations();
    void editedResultIsReusedButClipboardKept();
    void doubleClickEmptiesOnlyItsOwnBox_data();
    void doubleClickEmptiesOnlyItsOwnBox();
    void typingInHiddenOrnamentBoxes();
    void checkBoxOnlyChoosesTheDrawingSet();
    void enterAndEscapeRunNothing();
    void labelStartsTheBrowserWithTheAddress();
    void labelIsALinkTheKeyboardOpens();
    void failedStepsAreToldInTheWindow();
    void resultTooLongToOutliveTheToolIsToldAtOnce();
    void overLongMessageIsRefusedInTheWindow();
    void hugePasteIsRefusedWholeAndTheBoxStaysUsable_data();
    void hugePasteIsRefusedWholeAndTheBoxStaysUsable();
    void everyNoticeCanBeReadInFull();
    void everyEndOfATypingRunCanBeReadInFull();
    void pastedTextBecomesOneLineOfVisibleText_data();
    void pastedTextBecomesOneLineOfVisibleText();
    void translationClickedDuringAnotherWaitsForIt();
    void manyQueuedTranslationClicksRunOneAfterAnother();
    void injectTypesSpaceResultAndEnterPerPass_data();
    void injectTypesSpaceResultAndEnterPerPass();
    void injectWhenNothingCanBeTyped();
    void injectRefusedTextSendsNoEnter();
    void injectTypesNothingWhileFocusStaysInTheTool();
    void screenshot();
};

void MainWindowTest::opensEmptyCentredWithFocusInMessageBox()
{
    Harness h({0.5f});
    h.window.show();
    QVERIFY(QTest::qWaitForWindowActive(&h.window));
    QCOMPARE(QApplication::focusWidget(), h.Find<QLineEdit>("Text1"));
    QCOMPARE(h.Find<QLineEdit>("Text1")->text(), QString());
    QCOMPARE(h.Result(), QString());
    QVERIFY(!h.Find<QCheckBox>("Check1")->isChecked());
    QCOMPARE(h.window.windowTitle(), QStringLiteral("Gl¥Ph€R"));
    QCOMPARE(h.window.size(), QSize(345, 136));
    // Equal limits fix the size, which is also why the window manager is expected to offer no
    // resizing below.
    QCOMPARE(h.window.minimumSize(), h.window.maximumSize());
    QVERIFY(!(h.window.windowFlags() & Qt::WindowMaximizeButtonHint));
    // What the window manager lets the user do: minimise and close, never maximise or resize.
    QProcess xprop;
    // xprop reads the property that the window manager keeps on the window, so this checks what it
    // grants and not just what Qt asked for. Blocking in waitForFinished() does no harm here,
    // since the X server answers xprop and not this process.
    xprop.start(QStringLiteral("xprop"), {"-id", QString::number(h.window.winId()), "_NET_WM_ALLOWED_ACTIONS"});
    QVERIFY(xprop.waitForFinished(5000));
    const QString actions = QString::fromLatin1(xprop.readAllStandardOutput());
    QVERIFY2(actions.contains(QStringLiteral("_NET_WM_ACTION_MINIMIZE")), qPrintable(actions));
    QVERIFY(actions.contains(QStringLiteral("_NET_WM_ACTION_CLOSE")));
    QVERIFY(!actions.contains(QStringLiteral("_NET_WM_ACTION_MAXIMIZE")));
    QVERIFY(!actions.contains(QStringLiteral("_NET_WM_ACTION_RESIZE")));
    const QPoint screenCentre = h.window.screen()->availableGeometry().center();
    // manhattanLength() adds both offsets: 30 pixels across and 10 down still pass, 30 and 11 do
    // not.
    QVERIFY((h.window.frameGeometry().center() - screenCentre).manhattanLength() <= 40);
    QCOMPARE(h.Find<QLineEdit>("Text1")->alignment() & Qt::AlignHCenter, Qt::AlignHCenter);
    QCOMPARE(h.Find<QLineEdit>("Text2")->alignment() & Qt::AlignHCenter, Qt::AlignHCenter);
    QCOMPARE(h.Find<QLabel>("Label1")->toolTip(), QStringLiteral("Visitez notre site"));
    // Text5 holds the number of passes for Command5; it is part of the window without being shown.
    QVERIFY(!h.Find<QLineEdit>("Text5")->isVisible());
    // Nothing decorated yet: the clipboard is untouched.
    QCOMPARE(h.qtClipboard.SetText(QStringLiteral("avant")), true);
    // Gives a delayed start-up step time to overwrite the text before it is read back.
    QTest::qWait(50);
    QCOMPARE(ReadClipboardFromAnotherClient(), std::optional<QString>(QStringLiteral("avant")));
}

void MainWindowTest::controlsSitWhereTheLayoutSays_data()
{
    QTest::addColumn<QString>("name");
    QTest::addColumn<QString>("caption");
    QTest::addColumn<QRect>("pixels");
    // Twips / 15, rounded: the client area is 345 x 136.
    QTest::newRow("Text1") << "Text1" << "" << QRect(8, 16, 297, 19);
    QTest::newRow("Text2") << "Text2" << "" << QRect(8, 40, 297, 19);
    QTest::newRow("Command1") << "Command1" << "Ajouter smileys" << QRect(8, 64, 161, 17);
    QTest::newRow("Command2") << "Command2" << "" << QRect(312, 16, 25, 45);
    QTest::newRow("Command3") << "Command3" << "Ajouter vagues" << QRect(8, 88, 161, 17);
    QTest::newRow("Command4") << "Command4" << "Ajouter dessins" << QRect(176, 88, 161, 17);
    QTest::newRow("Command6") << "Command6" << "TrANsLaTE" << QRect(8, 112, 161, 17);
    QTest::newRow("Command7") << "Command7" << "Tr@n$£4t€" << QRect(176, 112, 161, 17);
    // At y = 176 this box and Text4 lie below the client area, which ends at 136. They exist, keep
    // their text and take the focus, but cannot be seen.
    QTest::newRow("Text3") << "Text3" << "Text3" << QRect(32, 176, 81, 19);
    QTest::newRow("Text4") << "Text4" << "Text4" << QRect(128, 176, 73, 19);
    QTest::newRow("Check1") << "Check1" << "Sous CWC" << QRect(176, 64, 81, 17);
    // 296 + 49 = 345: the label ends exactly at the window's right edge.
    QTest::newRow("Label1") << "Label1" << "J et VM®" << QRect(296, 0, 49, 17);
    QTest::newRow("Command5") << "Command5" << "Injecter" << QRect(264, 64, 73, 17);
    QTest::newRow("Text5") << "Text5" << "1" << QRect(80, 0, 33, 19);
}

void MainWindowTest::controlsSitWhereTheLayoutSays()
{
    QFETCH(QString, name);
    QFETCH(QString, caption);
    QFETCH(QRect, pixels);
    // The window is not shown in this test, so the positions must be in place once it has been
    // constructed.
    Harness h({0.5f});
    auto* control = h.window.findChild<QWidget*>(name);
    QVERIFY(control != nullptr);
    QCOMPARE(control->geometry(), pixels);
    // Stays empty for a control that is no button, line edit or label, so a row that expects a
    // caption would then fail.
    QString shown;
    if (auto* button = qobject_cast<QAbstractButton*>(control))
        shown = button->text();
    else if (auto* edit = qobject_cast<QLineEdit*>(control))
        shown = edit->text();
    else if (auto* label = qobject_cast<QLabel*>(control))
        shown = label->text();
    QCOMPARE(shown, caption);
}

void MainWindowTest::tabVisitsTheControlsInOrder()
{
    Harness h({0.5f});
    h.window.show();
    QVERIFY(QTest::qWaitForWindowActive(&h.window));
    // The list ends where it begins, so it also checks that the chain closes after Command5. Text3
    // and Text4 are in it although they lie outside the visible area; the hidden Text5 is not.
    const QStringList expected {"Text1", "Text2", "Command1", "Command2", "Command3", "Command4", "Command6",
                                "Command7", "Text3", "Text4", "Check1", "Label1", "Command5", "Text1"};
    QStringList visited {QApplication::focusWidget()->objectName()};
    for (int i = 1; i < expected.size(); ++i) {
        // The key goes to whatever has the focus at that moment. A control that kept Tab for
        // itself would appear twice in a row in the visited list.
        QTest::keyClick(QApplication::focusWidget(), Qt::Key_Tab);
        visited << QApplication::focusWidget()->objectName();
    }
    QCOMPARE(visited, expected);
}

void MainWindowTest::decoratingButtonsSetResultAndClipboard_data()
{
    QTest::addColumn<QString>("button");
    QTest::addColumn<bool>("cwc");
    QTest::addColumn<std::vector<float>>("draws");
    QTest::addColumn<QString>("expected");
    // Message "Salut l'ami" throughout.
    QTest::newRow("smileys") << "Command1" << false << Draws({{15, 17}, {13, 16}, {12, 13}, {10, 11}})
                             << "}$\\9 Salut l'ami }$\\9";
    // A smiley takes four draws, and the last decides on the digit: 10 of 11 gives the 9 in the
    // row above, while 11 of 11 leaves it out.
    QTest::newRow("smileys, no digit") << "Command1" << false << Draws({{1, 17}, {1, 16}, {1, 13}, {11, 11}})
                                       << ":-) Salut l'ami :-)";
    // One draw chooses a pair, so the left and right ornaments belong together and are not drawn
    // apart.
    QTest::newRow("waves") << "Command3" << false << Draws({{17, 21}}) << "><((((°> Salut l'ami <°))))><";
    QTest::newRow("waves, pair 1") << "Command3" << false << Draws({{1, 21}})
                                   << "_¸,.»¬=æ¤º²°`¯ Salut l'ami ¯`°²º¤æ=¬«.,¸._";
    QTest::newRow("drawings") << "Command4" << false << Draws({{7, 13}}) << "#07 Salut l'ami #07";
    // With the box checked, the draw is from 28 drawings instead of 13, so the row has to prepare
    // its r for that range.
    QTest::newRow("drawings, CWC") << "Command4" << true << Draws({{15, 28}}) << "#44 Salut l'ami #44";
    // Letters take tables 1, 2, 3, 1, 2 ... in the order of the letters; the rest is kept.
    QTest::newRow("case") << "Command6" << false << Draws({{1, 3}, {2, 3}, {3, 3}})
                          << "SalUT l'AMI";
    // Three draws serve nine letters, the sequence starting again after the third. The two a's
    // show it: the first is the second letter and takes table 2, giving 4; the other is the
    // seventh letter and takes table 1, giving @.
    QTest::newRow("leet") << "Command7" << false << Draws({{1, 3}, {2, 3}, {3, 3}}) << "§4lµT l'@m1";
}

void MainWindowTest::decoratingButtonsSetResultAndClipboard()
{
    QFETCH(QString, button);
    QFETCH(bool, cwc);
    QFETCH(std::vector<float>, draws);
    QFETCH(QString, expected);
    Harness h(draws);
    h.window.show();
    QVERIFY(QTest::qWaitForWindowActive(&h.window));
    h.TypeMessage(QStringLiteral("Salut l'ami"));
    // The click aims near the left end, where the indicator is. A check box ignores clicks outside
    // its indicator and caption, and mouseClick() would otherwise aim at the middle of the widget.
    if (cwc)
        QTest::mouseClick(h.Find<QCheckBox>("Check1"), Qt::LeftButton, {}, QPoint(5, 8));
    QCOMPARE(h.Find<QCheckBox>("Check1")->isChecked(), cwc);
    h.Click(button.toLatin1().constData());
    QCOMPARE(h.Result(), expected);
    QCOMPARE(ReadClipboardFromAnotherClient(), std::optional<QString>(expected));
    QCOMPARE(h.Find<QLineEdit>("Text1")->text(), QStringLiteral("Salut l'ami"));
}

void MainWindowTest::emptyTranslationLeavesEmptyTextOnClipboard()
{
    Harness h({0.5f});
    h.window.show();
    QVERIFY(QTest::qWaitForWindowActive(&h.window));
    // Puts a known text there first, so that an empty clipboard afterwards can only come from the
    // click.
    h.qtClipboard.SetText(QStringLiteral("ancien"));
    h.Click("Command6");
    QCOMPARE(h.Result(), QString());
    // An empty string, not nullopt: the window must offer an empty text, which is different from
    // offering none.
    QCOMPARE(ReadClipboardFromAnotherClient(), std::optional<QString>(QString()));
    // An empty message still gets framed by the decorating buttons.
    h.Click("Command4");
    // The frame is ornament, space, message, space, ornament. With an empty message the two spaces
    // meet: "#07" + " " + "" + " " + "#07".
    QCOMPARE(h.Result(), QStringLiteral("#07  #07"));
}

void MainWindowTest::pictureButtonStacksDecorations()
{
    // The draws are used up in click order: the first four make the smiley for Command1, the fifth
    // picks the wave for Command3.
    Harness h(Draws({{1, 17}, {1, 16}, {1, 13}, {11, 11}, {17, 21}}));
    h.window.show();
    QVERIFY(QTest::qWaitForWindowActive(&h.window));
    h.TypeMessage(QStringLiteral("coucou"));
    h.Click("Command1");
    // Command2 moves the framed result into the message box, so the next decoration wraps a text
    // that already has its smileys.
    h.Click("Command2");
    QCOMPARE(h.Find<QLineEdit>("Text1")->text(), QStringLiteral(":-) coucou :-)"));
    h.Click("Command3");
    QCOMPARE(h.Result(), QStringLiteral("><((((°> :-) coucou :-) <°))))><"));
    QCOMPARE(ReadClipboardFromAnotherClient(), std::optional<QString>(h.Result()));
}

void MainWindowTest::editedResultIsReusedButClipboardKept()
{
    Harness h(Draws({{7, 13}}), false);
    h.window.show();
    QVERIFY(QTest::qWaitForWindowActive(&h.window));
    h.Click("Command4");
    auto* text2 = h.Find<QLineEdit>("Text2");
    text2->setFocus();
    // end(false) puts the cursor behind the text without selecting anything, so the "!!" is
    // appended and replaces nothing.
    text2->end(false);
    QTest::keyClicks(text2, QStringLiteral("!!"));
    h.Click("Command2");
    QCOMPARE(h.Find<QLineEdit>("Text1")->text(), QStringLiteral("#07  #07!!"));
    // Still the decorated text alone: neither typing in the result box nor Command2 copies
    // anything.
    QCOMPARE(h.recordingClipboard.texts, QStringList {QStringLiteral("#07  #07")});
    // With an empty result, the picture button empties the message box.
    QTest::mouseDClick(text2, Qt::LeftButton);
    h.Click("Command2");
    QCOMPARE(h.Find<QLineEdit>("Text1")->text(), QString());
    QCOMPARE(h.recordingClipboard.texts.size(), 1);
}

void MainWindowTest::doubleClickEmptiesOnlyItsOwnBox_data()
{
    QTest::addColumn<QString>("clicked");
    QTest::addColumn<QString>("other");
    QTest::newRow("message box") << "Text1" << "Text2";
    QTest::newRow("result box") << "Text2" << "Text1";
}

void MainWindowTest::doubleClickEmptiesOnlyItsOwnBox()
{
    QFETCH(QString, clicked);
    QFETCH(QString, other);
    Harness h(Draws({{7, 13}}), false);
    h.window.show();
    QVERIFY(QTest::qWaitForWindowActive(&h.window));
    h.TypeMessage(QStringLiteral("deux mots"));
    h.Click("Command4");
    auto* clickedBox = h.window.findChild<QLineEdit*>(clicked);
    auto* otherBox = h.window.findChild<QLineEdit*>(other);
    const QString otherBefore = otherBox->text();
    QTest::mouseDClick(clickedBox, Qt::LeftButton, {}, QPoint(clickedBox->width() / 2, clickedBox->height() / 2));
    QCOMPARE(clickedBox->text(), QString());
    // A double click in a line edit normally selects a word, so this checks that no selection is
    // left over in the emptied box.
    QVERIFY(!clickedBox->hasSelectedText());
    QCOMPARE(otherBox->text(), otherBefore);
    QCOMPARE(h.recordingClipboard.texts, QStringList {QStringLiteral("#07 deux mots #07")});
    // The state follows the box: the next decoration sees the emptied field.
    h.Click("Command2");
    // Works for both rows. With the result box emptied, Command2 carries an empty text over; with
    // the message box emptied, it brings "#07 deux mots #07" back. A state that had missed the
    // emptying would put the old text there.
    QCOMPARE(h.Find<QLineEdit>("Text1")->text(), h.Result());
}

void MainWindowTest::typingInHiddenOrnamentBoxes()
{
    Harness h(Draws({{17, 21}}), false);
    h.window.show();
    QVERIFY(QTest::qWaitForWindowActive(&h.window));
    h.TypeMessage(QStringLiteral("msg"));
    h.Click("Command3");
    auto* text3 = h.Find<QLineEdit>("Text3");
    auto* text4 = h.Find<QLineEdit>("Text4");
    QCOMPARE(text3->text(), QStringLiteral("><((((°>"));
    QCOMPARE(text4->text(), QStringLiteral("<°))))><"));

    // Typing in the left box recomposes at every change, keeping the partner.
    text3->setFocus();
    text3->selectAll();
    // Two keys make two changes: "a" replaces the selected ornament and "b" extends it. "ab" is no
    // known wave, so Text4 keeps its text.
    QTest::keyClicks(text3, QStringLiteral("ab"));
    QCOMPARE(h.Result(), QStringLiteral("ab msg <°))))><"));
    // Typing a wave's left text by hand brings its partner.
    text3->selectAll();
    // The finished text is the left half of a wave the program knows, and the right half takes the
    // place of the text that was in Text4.
    QTest::keyClicks(text3, QStringLiteral("_.-~-."));
    QCOMPARE(text4->text(), QStringLiteral(".-~-._"));
    QCOMPARE(h.Result(), QStringLiteral("_.-~-. msg .-~-._"));

    // The right box changes the right ornament and nothing else.
    text4->setFocus();
    text4->selectAll();
    QTest::keyClicks(text4, QStringLiteral("zz"));
    // The state takes the new ornament at once while the result keeps the old one, so the two
    // differ until something recomposes the result.
    QCOMPARE(h.window.State().RightOrnament(), U"zz");
    QCOMPARE(h.Result(), QStringLiteral("_.-~-. msg .-~-._"));
    // The single copy is the one Command3 made; recomposing from the ornament boxes does not touch
    // the clipboard.
    QCOMPARE(h.recordingClipboard.texts.size(), 1);
    // ...until the left box changes again.
    text3->setFocus();
    QTest::keyClick(text3, Qt::Key_Backspace);
    // Backspace leaves "_.-~-", which is no known wave, so no partner is looked up and the "zz"
    // typed by hand finally shows in the result.
    QCOMPARE(h.Result(), QStringLiteral("_.-~- msg zz"));
}

void MainWindowTest::checkBoxOnlyChoosesTheDrawingSet()
{
    Harness h(Draws({{15, 28}}), false);
    h.window.show();
    QVERIFY(QTest::qWaitForWindowActive(&h.window));
    h.TypeMessage(QStringLiteral("x"));
    auto* check1 = h.Find<QCheckBox>("Check1");
    QTest::mouseClick(check1, Qt::LeftButton, {}, QPoint(5, 8));
    QVERIFY(h.window.State().CwcMode());
    // Changing the mode neither recomposes nor copies; it takes effect at the next click on
    // Command4.
    QCOMPARE(h.Result(), QString());
    QVERIFY(h.recordingClipboard.texts.isEmpty());
    h.Click("Command4");
    QCOMPARE(h.Result(), QStringLiteral("#44 x #44"));
    QTest::mouseClick(check1, Qt::LeftButton, {}, QPoint(5, 8));
    QVERIFY(!h.window.State().CwcMode());
    h.Click("Command4");
    // The same r serves both clicks: it gives 15 out of 28 with the box checked (#44) and 7 out of
    // 13 without it (#07).
    QCOMPARE(h.Result(), QStringLiteral("#07 x #07"));
}

void MainWindowTest::enterAndEscapeRunNothing()
{
    Harness h({0.5f}, false);
    h.window.show();
    QVERIFY(QTest::qWaitForWindowActive(&h.window));
    h.TypeMessage(QStringLiteral("bonjour"));
    for (const char* box : {"Text1", "Text2"}) {
        // Return and the keypad's Enter are separate key codes, so each is sent.
        QTest::keyClick(h.Find<QLineEdit>(box), Qt::Key_Return);
        QTest::keyClick(h.Find<QLineEdit>(box), Qt::Key_Enter);
        QTest::keyClick(h.Find<QLineEdit>(box), Qt::Key_Escape);
    }
    QCOMPARE(h.Result(), QString());
    QVERIFY(h.recordingClipboard.texts.isEmpty());
    QVERIFY(h.keystrokes.typed.isEmpty());
    QVERIFY(h.window.isVisible());
}

void MainWindowTest::labelStartsTheBrowserWithTheAddress()
{
    QTemporaryDir dir;
    const QString log = dir.filePath(QStringLiteral("browser.log"));
    // A child process inherits the environment, so the variable has to be set before the label is
    // clicked.
    qputenv("GLYPHER_BROWSER_LOG", log.toLocal8Bit());
    // The real launcher here, since the point is how the address arrives in a real process.
    QtProcessLauncher realLauncher;
    RecordingKeystrokeSynthesizer keystrokes;
    RecordingClipboard clipboard;
    RecordingWindowSystem windows;
    SequenceRandom random({0.5f});
    MainWindowSettings settings;
    settings.browserProgram = QStringLiteral(GLYPHER_RECORDING_BROWSER);
    // An address that a shell would read as two commands reaches the browser as one argument.
    settings.webSiteAddress = QStringLiteral("https://example.org/a;touch pwned&b=1");
    MainWindow window({clipboard, realLauncher, keystrokes, windows, random}, settings);
    window.show();
    QVERIFY(QTest::qWaitForWindowActive(&window));
    auto* label = window.findChild<QLabel*>(QStringLiteral("Label1"));
    QTest::mouseClick(label, Qt::LeftButton);
    QTest::mouseClick(label, Qt::LeftButton);
    QFile file(log);
    // Each start should write the address and a line feed, hence 2 * (length + 1). Waiting for the
    // file alone would not do: the programs run on after the clicks, and the second may not have
    // written yet.
    QTRY_VERIFY_WITH_TIMEOUT(file.exists() && file.size() >= 2 * (settings.webSiteAddress.size() + 1), 10000);
    QVERIFY(file.open(QIODevice::ReadOnly));
    QCOMPARE(QString::fromUtf8(file.readAll()), settings.webSiteAddress + "\n" + settings.webSiteAddress + "\n");
    // Had a shell read the address, the part after the semicolon would have run and created this
    // file in the working directory.
    QVERIFY(!QFile::exists(QStringLiteral("pwned")));
    QVERIFY(clipboard.texts.isEmpty());
    // BitmapCursor means a cursor made from a picture, not one of the standard shapes.
    QCOMPARE(label->cursor().shape(), Qt::BitmapCursor);
}

void MainWindowTest::labelIsALinkTheKeyboardOpens()
{
    Harness h({0.5f}, false);
    h.window.show();
    QVERIFY(QTest::qWaitForWindowActive(&h.window));
    // Tab reaches it after the check box, and Enter or Space open the site,
    // through the same launcher and argument list as a click.
    h.Find<QCheckBox>("Check1")->setFocus();
    QTest::keyClick(QApplication::focusWidget(), Qt::Key_Tab);
    auto* label = h.Find<QLabel>("Label1");
    QCOMPARE(QApplication::focusWidget(), label);
    QTest::keyClick(label, Qt::Key_Return);
    QTest::keyClick(label, Qt::Key_Space);
    QCOMPARE(h.launcher.starts.size(), 2);
    for (const auto& start : h.launcher.starts) {
        // The harness passes default settings, so a fresh MainWindowSettings holds the same
        // program and address to compare with.
        QCOMPARE(start.program, MainWindowSettings().browserProgram);
        QCOMPARE(start.arguments, QStringList {MainWindowSettings().webSiteAddress});
    }
    // Other keys do nothing; the clipboard is never touched.
    QTest::keyClick(label, Qt::Key_A);
    QCOMPARE(h.launcher.starts.size(), 2);
    QVERIFY(h.recordingClipboard.texts.isEmpty());
}

void MainWindowTest::failedStepsAreToldInTheWindow()
{
    Harness h(Draws({{7, 13}}), false);
    h.window.show();
    QVERIFY(QTest::qWaitForWindowActive(&h.window));
    h.launcher.refuse = true;
    QTest::mouseClick(h.Find<QLabel>("Label1"), Qt::LeftButton);
    // The fake records the attempt even when it refuses it, so this shows that the click did reach
    // the launcher.
    QCOMPARE(h.launcher.starts.size(), 1);
    QCOMPARE(h.launcher.starts.front().program, QStringLiteral("xdg-open"));
    QVERIFY(h.window.Notice().contains(QStringLiteral("navigateur")));

    h.recordingClipboard.refuse = true;
    h.Click("Command4");
    // The result is set although the copy fails, so the user loses only the clipboard, not the
    // text.
    QCOMPARE(h.Result(), QStringLiteral("#07  #07"));
    // The browser's notice was still up; the clipboard's has to take its place.
    QVERIFY(h.window.Notice().contains(QStringLiteral("presse-papiers")));
    QVERIFY(h.window.isVisible());
}

void MainWindowTest::resultTooLongToOutliveTheToolIsToldAtOnce()
{
    Harness h(Draws({{7, 13}, {7, 13}}), false);
    h.window.show();
    QVERIFY(QTest::qWaitForWindowActive(&h.window));
    // "#07  #07" is 8 bytes: kept as it is, one byte over is told when copied.
    h.recordingClipboard.maxKeptBytes = 8;
    h.Click("Command4");
    QCOMPARE(h.recordingClipboard.texts.last(), QStringLiteral("#07  #07"));
    QCOMPARE(h.window.Notice(), QString());
    h.recordingClipboard.maxKeptBytes = 7;
    h.Click("Command4");
    // The copy is still made at a limit of 7: being too long to be kept adds a notice and does not
    // cancel the step.
    QCOMPARE(h.recordingClipboard.texts.size(), 2);
    QVERIFY2(h.window.Notice().contains(QStringLiteral("presse-papiers")), qPrintable(h.window.Notice()));
}

void MainWindowTest::overLongMessageIsRefusedInTheWindow()
{
    Harness h(Draws({{7, 13}}));
    h.window.show();
    QVERIFY(QTest::qWaitForWindowActive(&h.window));
    auto* text1 = h.Find<QLineEdit>("Text1");
    // A paste is the user's way to the longest message the box takes; it
    // takes it whole (QLineEdit's own limit is 32767).
    h.qtClipboard.SetText(QString(32766, QLatin1Char('a')));
    text1->setFocus();
    text1->paste();
    QCOMPARE(text1->text().size(), 32766);
    // A longer message comes from the program only: the result, framed, reused.
    h.Click("Command4");
    h.Click("Command2");
    // The frame adds "#07 " and " #07", four characters each: 32766 + 8 = 32774. The limit on what
    // a user may paste does not hold for texts the program sets.
    QCOMPARE(text1->text().size(), 32774);
    const QString before = h.Result();
    for (const char* button : {"Command6", "Command7"}) {
        // A known text goes on the clipboard before each click, so that a refused translation
        // which copied something after all would show.
        h.qtClipboard.SetText(before);
        h.Click(button);
        QCOMPARE(h.Result(), before);
        QCOMPARE(ReadClipboardFromAnotherClient(), std::optional<QString>(before));
        QVERIFY2(h.window.Notice().contains(QStringLiteral("32766")), qPrintable(h.window.Notice()));
    }
    // Cut back to the longest, it translates.
    text1->end(false);
    // Eight characters take 32774 back to 32766: the closing " #07" and the last four letters.
    for (int i = 0; i < 8; ++i)
        QTest::keyClick(text1, Qt::Key_Backspace);
    h.Click("Command7");
    // Translation gives one character for each one here, so the length stays at the longest
    // allowed.
    QCOMPARE(h.Result().size(), 32766);
}

void MainWindowTest::hugePasteIsRefusedWholeAndTheBoxStaysUsable_data()
{
    QTest::addColumn<QByteArray>("box");
    QTest::addColumn<QByteArray>("way"); // "Ctrl+V", "Shift+Insert" or "middle click" (the primary selection)
    QTest::newRow("message box, Ctrl+V") << QByteArray("Text1") << QByteArray("Ctrl+V");
    QTest::newRow("message box, middle click") << QByteArray("Text1") << QByteArray("middle click");
    QTest::newRow("result box, Shift+Insert") << QByteArray("Text2") << QByteArray("Shift+Insert");
    QTest::newRow("left ornament box, Ctrl+V") << QByteArray("Text3") << QByteArray("Ctrl+V");
}

void MainWindowTest::hugePasteIsRefusedWholeAndTheBoxStaysUsable()
{
    QFETCH(QByteArray, box);
    QFETCH(QByteArray, way);
    Harness h(Draws({{7, 13}}), false);
    h.window.show();
    QVERIFY(QTest::qWaitForWindowActive(&h.window));
    auto* edit = h.Find<QLineEdit>(box.constData());
    edit->setFocus();
    // The ornament box starts out with a text of its own; selecting it first leaves "Salut" alone
    // in each of the boxes.
    edit->selectAll();
    QTest::keyClicks(edit, QStringLiteral("Salut"));
    const QString typed = edit->text();
    const QString tooLongNotice = DescribeTooLongForBox(MaxBoxLength);
    // The French locale groups the digits, so the number searched for here is not the bare 32766
    // that the notice about translation contains.
    QVERIFY2(tooLongNotice.contains(QLocale(QLocale::French).toString(32766)), qPrintable(tooLongNotice));
    // Puts the text on the clipboard that the chosen way reads from, then makes the gesture. A
    // middle click pastes the X11 primary selection; the two key combinations paste the ordinary
    // clipboard.
    auto paste = [&](const QString& text) {
        const bool selection = way == "middle click";
        QGuiApplication::clipboard()->setText(text, selection ? QClipboard::Selection : QClipboard::Clipboard);
        if (selection)
            QTest::mouseClick(edit, Qt::MiddleButton);
        else if (way == "Shift+Insert")
            QTest::keyClick(edit, Qt::Key_Insert, Qt::ShiftModifier);
        else
            QTest::keyClick(edit, Qt::Key_V, Qt::ControlModifier);
    };
    // A mebibyte of chat, pasted at the end: refused whole, and said so.
    QString huge;
    // Whole sentences are added until the limit is reached, so the text ends a little above
    // 1048576 characters.
    while (huge.size() < 1024 * 1024)
        huge += QStringLiteral("Salut tout le monde, ça va ce soir ? ");
    // Nothing may be selected here, or the paste would replace "Salut" instead of adding to it.
    edit->end(false);
    paste(huge);
    QCOMPARE(edit->text(), typed);
    QCOMPARE(h.window.Notice(), tooLongNotice);
    QVERIFY(h.Find<QLabel>("Notice")->isVisible());
    // One row is enough for the picture, and the file name is the same whichever row would save
    // it.
    if (QTest::currentDataTag() == QByteArray("message box, Ctrl+V")) {
        QTest::qWait(200); // painted
        const QRect frame = h.window.frameGeometry();
    qWarning() << "DEBUG" << frame << h.window.isMinimized() << h.window.isVisible() << h.window.windowHandle()->isExposed();
        const QString dir = qEnvironmentVariable("GLYPHER_SCREENSHOT_DIR", QStringLiteral("."));
        QVERIFY(h.window.screen()
                    ->grabWindow(0, frame.x(), frame.y(), frame.width(), frame.height())
                    .save(dir + QStringLiteral("/main-window-paste-too-long.png")));
    }
    if (box == "Text1")
        QCOMPARE(QString::fromStdU32String(h.window.State().Message()), typed);
    // Up to the limit the box takes what comes, and no character past it.
    QTest::mouseClick(h.Find<QLabel>("Notice"), Qt::LeftButton);
    edit->end(false);
    // "Salut" takes 5 of the 32766 places, so 32761 letters fill the box to the last one.
    paste(QString(MaxBoxLength - typed.size(), QLatin1Char('x')));
    QCOMPARE(edit->text().size(), MaxBoxLength);
    // The click above put the earlier notice away, so an empty one here means that this paste
    // raised none.
    QCOMPARE(h.window.Notice(), QString());
    // One key beyond a full box is refused and told in the same words as a paste that is too long.
    QTest::keyClick(edit, Qt::Key_Z);
    QCOMPARE(edit->text().size(), MaxBoxLength);
    QCOMPARE(h.window.Notice(), tooLongNotice);
    // And the box stays usable: edited, decorated, emptied.
    edit->end(false);
    QTest::keyClick(edit, Qt::Key_Backspace);
    // Backspace has made room for exactly one character, so this key is accepted where the same
    // key was refused before.
    QTest::keyClick(edit, Qt::Key_Z);
    QCOMPARE(edit->text().size(), MaxBoxLength);
    QVERIFY(edit->text().endsWith(QLatin1Char('z')));
    edit->selectAll();
    // Typing over a full selection must count the text it replaces as gone, or a full box could
    // never be overwritten.
    QTest::keyClicks(edit, QStringLiteral("coucou"));
    QCOMPARE(edit->text(), QStringLiteral("coucou"));
    if (box == "Text1") {
        h.Click("Command4");
        QCOMPARE(h.Result(), QStringLiteral("#07 coucou #07"));
    }
}

void MainWindowTest::everyNoticeCanBeReadInFull()
{
    Harness h(Draws({{7, 13}}), false);
    h.window.show();
    QVERIFY(QTest::qWaitForWindowActive(&h.window));
    auto* notice = h.Find<QLabel>("Notice");
    QVERIFY(!notice->isVisible());
    // Every reason Injecter can give for not typing at all, each said in the window.
    for (int value = 1; !DescribeTyping(static_cast<TypingAvailability>(value)).isEmpty(); ++value) {
        // The loop starts at 1 and ends at the first value without a description. A reason added
        // next in line is covered by itself; a gap in the numbering would end the loop early.
        const auto unavailable = static_cast<TypingAvailability>(value);
        h.keystrokes.unavailable = unavailable;
        h.Click("Command5");
        ExpectReadable(h.window, *notice, DescribeTyping(unavailable));
    }
    // One told after typing, with the largest counts a text can have.
    h.keystrokes.unavailable = TypingAvailability::Available;
    // The space typed before the result and a full box of 32766 characters make 32767; the run
    // stops two short of it.
    h.keystrokes.nextReport = TypingReport {TypingEnd::FocusMoved, 32765, 32767};
    h.Click("Command5");
    // The line feed stands for Enter, the last key of the run. Bringing the window back earlier
    // would disturb a run still going on.
    QTRY_VERIFY(h.keystrokes.Joined().endsWith(QLatin1Char('\n')));
    h.window.showNormal();
    QVERIFY(QTest::qWaitForWindowExposed(&h.window));
    // The notice is set some time after the last key, so it is waited for and not read at once.
    QTRY_COMPARE(notice->text(), DescribeTyping(h.keystrokes.nextReport));
    ExpectReadable(h.window, *notice, notice->text());
    // A click puts it away.
    QTest::mouseClick(notice, Qt::LeftButton);
    QVERIFY(!notice->isVisible());

    // Clears the prepared failure, so that what the picture shows comes from the unavailable
    // session alone.
    h.keystrokes.nextReport = {};
    h.keystrokes.unavailable = TypingAvailability::UnsupportedSession;
    h.Click("Command5");
    QTest::qWait(100);
    const QRect frame = h.window.frameGeometry();
    const QPixmap shot = h.window.screen()->grabWindow(0, frame.x(), frame.y(), frame.width(), frame.height());
    const QString dir = qEnvironmentVariable("GLYPHER_SCREENSHOT_DIR", QStringLiteral("."));
    // Logical resolution times device pixel ratio, so runs at different scales save different
    // files: 96 at a ratio of 2 gives "192dpi".
    const QString dpi = QString::number(qRound(h.window.logicalDpiY() * h.window.devicePixelRatioF()));
    QVERIFY(shot.save(dir + QStringLiteral("/main-window-notice-") + dpi + QStringLiteral("dpi.png")));
}

void MainWindowTest::everyEndOfATypingRunCanBeReadInFull()
{
    Harness h(Draws({{7, 13}}), false);
    h.window.show();
    QVERIFY(QTest::qWaitForWindowActive(&h.window));
    auto* notice = h.Find<QLabel>("Notice");
    // Every way a run can end badly, told after typing (the window minimised
    // for it, then brought back), with the largest counts a text can have.
    for (int value = 1; !DescribeTyping(static_cast<TypingEnd>(value)).isEmpty(); ++value) {
        // Without this, the line feed of the previous round would satisfy the wait below before
        // the new run had typed anything.
        h.keystrokes.typed.clear();
        // The fake reports this end whatever was typed, so each kind of ending can be told without
        // being brought about.
        h.keystrokes.nextReport = TypingReport {static_cast<TypingEnd>(value), 32765, 32767};
        h.Click("Command5");
        QTRY_VERIFY(h.keystrokes.Joined().endsWith(QLatin1Char('\n')));
        // Back once the window manager has minimised it, or it would
        // minimise it again after.
        QTRY_VERIFY(h.window.isMinimized());
        h.window.showNormal();
        // showNormal() only asks the window manager; the notice can be measured once the window
        // really is back.
        QTRY_VERIFY(!h.window.isMinimized());
        QVERIFY(QTest::qWaitForWindowExposed(&h.window));
        QTRY_COMPARE(notice->text(), DescribeTyping(h.keystrokes.nextReport));
        ExpectReadable(h.window, *notice, notice->text());
    }
}

void MainWindowTest::pastedTextBecomesOneLineOfVisibleText_data()
{
    QTest::addColumn<QString>("pasted");
    QTest::addColumn<QString>("kept");
    QTest::newRow("line feed and tab") << QStringLiteral("ab\ncd\tef") << QStringLiteral("ab cd ef");
    QTest::newRow("CR LF is one break") << QStringLiteral("Salut\r\nà tous") << QStringLiteral("Salut à tous");
    // The line feed and the tab each become a space of their own, and so does a carriage return
    // standing alone. Spaces at the ends are not trimmed.
    QTest::newRow("breaks at the ends") << QStringLiteral("\n\tx\r") << QStringLiteral("  x ");
    QTest::newRow("Unicode line separator") << QStringLiteral("a\u2028b") << QStringLiteral("a b");
    // Control characters would act in the chat, not show: they are left out.
    QTest::newRow("Escape, ^C, Backspace, Delete, ^D")
        << QStringLiteral("\x1b[1mSalut\x03 \x08à\x7f tous\x04") << QStringLiteral("[1mSalut à tous");
    // The length is given explicitly, because without it the text would end at the NUL and the row
    // would test nothing.
    QTest::newRow("NUL") << QString::fromUtf16(u"ça\0va", 5) << QStringLiteral("çava");
    QTest::newRow("other C0 and C1 controls") << QStringLiteral("a\x01\x1f\u0080b\u009b\u009fc") << QStringLiteral("abc");
    // The last one lies beyond U+FFFF and is stored as two surrogates, so it is recognised only if
    // the pair is read as one character.
    QTest::newRow("noncharacters") << QStringLiteral("a\uffffb\ufdd0c\U0010fffe") << QStringLiteral("abc");
    // The first half of a pair with no second half is no character at all; it is dropped, and the
    // text behind it stays.
    QTest::newRow("a lone surrogate") << QString(QChar(0xd800)) + QStringLiteral("ok") << QStringLiteral("ok");
    // What shows, or joins what shows, stays.
    QTest::newRow("emoji, ZWJ sequence, right-to-left mark, combining accent")
        << QStringLiteral("😀 👩\u200d💻 \u200fשלום e\u0301") << QStringLiteral("😀 👩\u200d💻 \u200fשלום e\u0301");
}

void MainWindowTest::pastedTextBecomesOneLineOfVisibleText()
{
    QFETCH(QString, pasted);
    QFETCH(QString, kept);
    Harness h(Draws({{17, 21}}), false);
    h.window.show();
    QVERIFY(QTest::qWaitForWindowActive(&h.window));
    // Pasted from another program's clipboard with Ctrl+V, into the message
    // box and into the result box.
    QGuiApplication::clipboard()->setText(pasted);
    for (const char* box : {"Text1", "Text2"}) {
        auto* edit = h.Find<QLineEdit>(box);
        edit->setFocus();
        QTest::keyClick(edit, Qt::Key_V, Qt::ControlModifier);
        QCOMPARE(edit->text(), kept);
    }
    // The state must hold the filtered text as well as the box, since later steps work on the
    // state.
    QCOMPARE(QString::fromStdU32String(h.window.State().Message()), kept);
    QCOMPARE(QString::fromStdU32String(h.window.State().Result()), kept);
    // Typed into the chat as one line, with the one Enter at its end.
    h.Click("Command5");
    QTRY_COMPARE(h.keystrokes.Joined(), QStringLiteral(" ") + kept + QStringLiteral("\n"));
}

void MainWindowTest::translationClickedDuringAnotherWaitsForIt()
{
    Harness h({0.1f, 0.5f, 0.9f}, false);
    h.window.show();
    QVERIFY(QTest::qWaitForWindowActive(&h.window));
    h.TypeMessage(QStringLiteral("abcdefghij"));
    auto* text1 = h.Find<QLineEdit>("Text1");
    // Stays false if the first translation never lets events through; the checks on the order
    // would then prove nothing.
    bool clickedDuringTheFirst = false;
    // Delivered by the first translation's event processing.
    QTimer::singleShot(0, &h.window, [&] {
        // The first translation has already taken its copy of the message, so this letter can only
        // appear in the second one's result.
        QTest::keyClicks(text1, QStringLiteral("Z"));
        h.Click("Command7");
        clickedDuringTheFirst = true;
        // The second has not started inside the first.
        QCOMPARE(h.recordingClipboard.texts.size(), 0);
    });
    h.Click("Command6");
    QVERIFY(clickedDuringTheFirst);
    // Both are finished when the click returns: the waiting translation is run before control
    // comes back, so there is nothing to wait for here.
    QCOMPARE(h.recordingClipboard.texts.size(), 2);
    // The first worked on its own copy of the message and finished first...
    QCOMPARE(h.recordingClipboard.texts[0].toLower(), QStringLiteral("abcdefghij"));
    // ...then the second ran on the edited message and assigned Result last.
    QCOMPARE(h.recordingClipboard.texts[1].size(), 11);
    QCOMPARE(h.recordingClipboard.texts[1], h.Result());
    QCOMPARE(text1->text(), QStringLiteral("abcdefghijZ"));
}

void MainWindowTest::manyQueuedTranslationClicksRunOneAfterAnother()
{
    Harness h({0.1f, 0.5f, 0.9f}, false);
    h.window.show();
    QVERIFY(QTest::qWaitForWindowActive(&h.window));
    h.TypeMessage(QStringLiteral("abcdefghij"));
    // Far more clicks than a nested run could stack; each is delivered by
    // the event processing of the translation under way.
    constexpr int Clicks = 20000;
    // Timers of 0 ms are queued here and fire once events are processed, which first happens
    // inside the translation started below. The two translations alternate.
    for (int i = 0; i < Clicks; ++i)
        QTimer::singleShot(0, &h.window, [&h, i] { h.Click(i % 2 == 0 ? "Command6" : "Command7"); });
    h.Click("Command6");
    // The queued clicks and the direct one: 20000 + 1 copies. A click that was dropped or merged
    // with another would leave the count short.
    QTRY_COMPARE_WITH_TIMEOUT(h.recordingClipboard.texts.size(), Clicks + 1, 60000);
    // The last text copied is also the one in the box, so no earlier translation assigned its
    // result late.
    QCOMPARE(h.recordingClipboard.texts.last(), h.Result());
    QVERIFY(h.window.isVisible());
}

void MainWindowTest::injectTypesSpaceResultAndEnterPerPass_data()
{
    QTest::addColumn<QString>("repeatCount");
    QTest::addColumn<int>("passes");
    QTest::newRow("shipped count") << "1" << 1;
    QTest::newRow("three") << "3" << 3;
    QTest::newRow("zero") << "0" << 0;
    // A negative number counts as no pass at all, while the two rows below, which hold no number,
    // fall back to one.
    QTest::newRow("negative") << "-2" << 0;
    QTest::newRow("not a number") << "beaucoup" << 1;
    QTest::newRow("empty") << "" << 1;
}

void MainWindowTest::injectTypesSpaceResultAndEnterPerPass()
{
    QFETCH(QString, repeatCount);
    QFETCH(int, passes);
    Harness h(Draws({{17, 21}}), false);
    h.window.show();
    QVERIFY(QTest::qWaitForWindowActive(&h.window));
    h.Find<QLineEdit>("Text5")->setText(repeatCount);
    h.TypeMessage(QStringLiteral("+^%~(){}[]"));
    h.Click("Command3");
    const QStringList clipboardBefore = h.recordingClipboard.texts;
    h.Click("Command5");
    // The window is minimised even when the count gives no passes.
    QTRY_VERIFY(h.window.isMinimized());
    QString expected;
    for (int pass = 0; pass < passes; ++pass)
        expected += QStringLiteral(" ><((((°> +^%~(){}[] <°))))><\n");
    QTRY_COMPARE(h.keystrokes.Joined(), expected);
    // With no passes the expected text is empty and the comparison above succeeds at once, before
    // anything could have been typed. The wait and the second comparison catch keys that come
    // late, and also a pass too many.
    QTest::qWait(100);
    QCOMPARE(h.keystrokes.Joined(), expected);
    QCOMPARE(h.recordingClipboard.texts, clipboardBefore);
    QCOMPARE(h.Result(), QStringLiteral("><((((°> +^%~(){}[] <°))))><"));
}

void MainWindowTest::injectWhenNothingCanBeTyped()
{
    Harness h(Draws({{7, 13}}), false);
    h.window.show();
    QVERIFY(QTest::qWaitForWindowActive(&h.window));
    h.Click("Command4");
    h.keystrokes.unavailable = TypingAvailability::UnsupportedSession;
    h.Click("Command5");
    QTest::qWait(100);
    QVERIFY(!h.window.isMinimized());
    // Not even a request was made: whether typing is possible is settled before the window gives
    // up its place, so the notice can be read at once.
    QCOMPARE(h.windows.minimiseRequests, 0);
    // The user learns where the result is and how to paste it.
    QVERIFY2(h.window.Notice().contains(QStringLiteral("presse-papiers")), qPrintable(h.window.Notice()));
    QVERIFY2(h.window.Notice().contains(QStringLiteral("Ctrl+V")), qPrintable(h.window.Notice()));
    QVERIFY(h.keystrokes.typed.isEmpty());
    QCOMPARE(h.Result(), QStringLiteral("#07  #07"));
    // The one copy is from Command4, so the text the notice sends the user to is there already.
    QCOMPARE(h.recordingClipboard.texts.size(), 1);
}

void MainWindowTest::injectRefusedTextSendsNoEnter()
{
    Harness h(Draws({{7, 13}}), false);
    h.window.show();
    QVERIFY(QTest::qWaitForWindowActive(&h.window));
    h.Click("Command4");
    // The typist cannot type this text: nothing goes, above all no Enter,
    // which would send the chat an empty line.
    h.keystrokes.refuseText = true;
    h.Click("Command5");
    QTRY_VERIFY(!h.window.Notice().isEmpty());
    QCOMPARE(h.window.Notice(), DescribeTyping(TypingEnd::NoKeyForCharacter));
    QVERIFY2(h.window.Notice().contains(QStringLiteral("presse-papiers")), qPrintable(h.window.Notice()));
    // Time for an Enter that might still follow the refusal.
    QTest::qWait(100);
    QCOMPARE(h.keystrokes.typed, QStringList());
    // A text it can type goes with its Enter as before.
    h.keystrokes.refuseText = false;
    h.window.showNormal();
    QVERIFY(QTest::qWaitForWindowActive(&h.window));
    h.Click("Command5");
    // The whole record is compared, so it also shows that nothing was left over from the refused
    // attempt.
    QTRY_COMPARE(h.keystrokes.Joined(), QStringLiteral(" #07  #07\n"));
}

void MainWindowTest::injectTypesNothingWhileFocusStaysInTheTool()
{
    MainWindowSettings settings;
    // Shortens the time the window waits for the focus to leave it, and the test with it.
    settings.focusWaitMilliseconds = 200;
    Harness h(Draws({{7, 13}}), false, settings);
    h.window.show();
    QVERIFY(QTest::qWaitForWindowActive(&h.window));
    // The fake keeps reporting that the focus is in the tool, so the wait can only run out.
    h.keystrokes.focusOutside = false;
    h.Click("Command5");
    QTRY_VERIFY(!h.window.Notice().isEmpty());
    QVERIFY(h.keystrokes.typed.isEmpty());
    // The notice is still there when the user comes back.
    h.window.showNormal();
    QVERIFY(QTest::qWaitForWindowExposed(&h.window));
    QVERIFY(!h.window.Notice().isEmpty());
}

void MainWindowTest::screenshot()
{
    Harness h(Draws({{17, 21}}));
    h.window.show();
    QVERIFY(QTest::qWaitForWindowActive(&h.window));
    h.TypeMessage(QStringLiteral("Salut tout le monde"));
    h.Click("Command3");
    QTest::qWait(300);
    const QRect frame = h.window.frameGeometry();
    qWarning() << "DEBUG" << frame << h.window.isMinimized() << h.window.isVisible() << h.window.windowHandle()->isExposed();
    // Taken from the screen and not rendered by the widget, so the picture has the window
    // manager's frame in it.
    const QPixmap shot = h.window.screen()->grabWindow(0, frame.x(), frame.y(), frame.width(), frame.height());
    const QString dir = qEnvironmentVariable("GLYPHER_SCREENSHOT_DIR", QStringLiteral("."));
    const int dpi = qRound(h.window.logicalDpiY() * h.window.devicePixelRatioF());
    // At 96 dpi the name has no addition; at 144 it becomes "main-window-144dpi.png".
    const QString suffix = dpi == 96 ? QString() : QStringLiteral("-%1dpi").arg(dpi);
    QVERIFY(shot.save(dir + QStringLiteral("/main-window") + suffix + QStringLiteral(".png")));
    // A window that drew nothing would be one flat colour.
    const QImage image = shot.toImage();
    QSet<QRgb> colours;
    // Every third pixel in both directions, a ninth of the picture, is enough to tell a drawn
    // window from a blank one.
    for (int y = 0; y < image.height(); y += 3)
        for (int x = 0; x < image.width(); x += 3)
            colours.insert(image.pixel(x, y));
    QVERIFY(colours.size() > 20);
}

QTEST_MAIN(MainWindowTest)
#include "MainWindowTest.moc"
