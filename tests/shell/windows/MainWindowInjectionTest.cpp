// "Injecter" from the real main window with the real X11 synthesizer: a
// receiving program has the focus before the tool is raised; the click must
// minimise the tool and deliver exactly " " + Result + Enter to the receiver,
// with the clipboard, the keyboard map and the keys as before.
#include <QClipboard>
#include <QFile>
#include <QGuiApplication>
#include <QLineEdit>
#include <QProcess>
#include <QPushButton>
#include <QTemporaryDir>
#include <QTest>

#include "KeyboardState.hpp"
#include "closing/ClosingSequence.hpp"
#include "glypher/Random.hpp"
#include "platform/fake/RecordingClipboard.hpp"
#include "platform/fake/RecordingProcessLauncher.hpp"
#include "platform/qt/QtWindowSystem.hpp"
#include "platform/x11/X11KeystrokeSynthesizer.hpp"
#include "windows/MainWindow.hpp"
#include "windows/Messages.hpp"

#include <X11/XKBlib.h>
#include <X11/Xlib.h>

using namespace glypher::shell;

class MainWindowInjectionTest : public QObject {
    Q_OBJECT

private slots:
    void initTestCase()
    {
        display_ = XOpenDisplay(nullptr);
        QVERIFY(display_ != nullptr);
        receiver_.setProcessChannelMode(QProcess::ForwardedErrorChannel);
        receiver_.start(QStringLiteral(GLYPHER_RECEIVER), {output()});
        QVERIFY(receiver_.waitForReadyRead(20000));
        QVERIFY(receiver_.readLine().startsWith("ready "));
        window_ = std::make_unique<MainWindow>(
            MainWindowServices {clipboard_, launcher_, synthesizer_, windows_, random_});
    }

    void cleanupTestCase()
    {
        window_.reset();
        receiver_.kill();
        receiver_.waitForFinished(5000);
        XCloseDisplay(display_);
    }

    void injectsTheResultIntoTheWindowBeforeIt_data()
    {
        QTest::addColumn<QString>("message");
        QTest::addColumn<QString>("result"); // typed into Text2 when the message is empty
        QTest::newRow("a wave from its button") << QStringLiteral("Salut à tous") << QString();
        QTest::newRow("a result edited by hand") << QString() << QStringLiteral("+^%~(){}[] ÑØ ¸.·´¯`·.¸ «©»");
        QTest::newRow("an empty result") << QString() << QString();
    }

    void injectsTheResultIntoTheWindowBeforeIt()
    {
        QFETCH(QString, message);
        QFETCH(QString, result);
        RaiseTool();
        if (QTest::currentTestFailed())
            return;
        auto* text1 = window_->findChild<QLineEdit*>(QStringLiteral("Text1"));
        auto* text2 = window_->findChild<QLineEdit*>(QStringLiteral("Text2"));
        auto* command3 = window_->findChild<QPushButton*>(QStringLiteral("Command3"));
        auto* command5 = window_->findChild<QPushButton*>(QStringLiteral("Command5"));
        QVERIFY(text1 && text2 && command3 && command5);
        if (!message.isEmpty()) {
            text1->setText(message);
            emit text1->textEdited(message);
            QTest::mouseClick(command3, Qt::LeftButton);
        } else {
            text2->setText(result);
            emit text2->textEdited(result);
        }
        const QString expected = QStringLiteral(" ") + text2->text();
        const QStringList clipboardBefore = clipboard_.texts;
        const QByteArray mapBefore = glypher::shell::test::KeymapDump(display_);
        const qsizetype linesBefore = Lines().size();

        QTest::mouseClick(command5, Qt::LeftButton);
        QTRY_VERIFY2_WITH_TIMEOUT(Lines().size() == linesBefore + 1,
                                  qPrintable(QStringLiteral("notice: ") + window_->Notice()), 20000);
        QCOMPARE(Lines().last(), expected.toUtf8());
        QVERIFY(window_->isMinimized());
        QCOMPARE(window_->Notice(), QString());
        QCOMPARE(clipboard_.texts, clipboardBefore);
        QCOMPARE(QStringLiteral(" ") + text2->text(), expected);
        // The map goes back once the last key has been read.
        QTRY_COMPARE_WITH_TIMEOUT(glypher::shell::test::KeymapDump(display_), mapBefore, 5000);
        QCOMPARE(glypher::shell::test::KeysDown(display_), QList<int>());
    }

    // Control characters pasted into the result box (from the clipboard, as
    // another program left them there) are left out of the box, so the line
    // typed is the text the box shows, with its Enter.
    void pastedControlCharactersAreLeftOutOfTheLine_data()
    {
        QTest::addColumn<QString>("pasted");
        QTest::addColumn<QString>("shown");
        QTest::newRow("Escape, ^C, Backspace, Delete, ^D")
            << QStringLiteral("\x1b[1mSalut\x03 \x08à\x7f tous\x04") << QStringLiteral("[1mSalut à tous");
        QTest::newRow("NUL") << QString::fromUtf16(u"ça\0va !", 7) << QStringLiteral("çava !");
        QTest::newRow("C1 controls and a noncharacter")
            << QStringLiteral("\u009b2J\u0085ok\uffff") << QStringLiteral("2J ok");
    }

    void pastedControlCharactersAreLeftOutOfTheLine()
    {
        QFETCH(QString, pasted);
        QFETCH(QString, shown);
        RaiseTool();
        if (QTest::currentTestFailed())
            return;
        auto* text2 = window_->findChild<QLineEdit*>(QStringLiteral("Text2"));
        auto* command5 = window_->findChild<QPushButton*>(QStringLiteral("Command5"));
        QVERIFY(text2 && command5);
        QGuiApplication::clipboard()->setText(pasted);
        text2->setFocus();
        text2->selectAll();
        QTest::keyClick(text2, Qt::Key_V, Qt::ControlModifier);
        const qsizetype linesBefore = Lines().size();
        QTest::mouseClick(command5, Qt::LeftButton);
        QTRY_VERIFY2_WITH_TIMEOUT(Lines().size() == linesBefore + 1,
                                  qPrintable(QStringLiteral("notice: ") + window_->Notice()), 20000);
        QCOMPARE(Lines().last(), (QStringLiteral(" ") + shown).toUtf8());
        QCOMPARE(window_->Notice(), QString());
        QCOMPARE(text2->text(), shown);
    }

    // A result the typist finds no key for (another program holds every
    // spare keycode) is refused whole: nothing of it and no Enter reaches
    // the chat, and the window says why and where the result is.
    void resultWithNoKeyIsRefusedWholeWithoutEnter()
    {
        // Taken first, with the tool minimised: the window manager reads the
        // map again after each change, and raises the tool once it has.
        window_->showMinimized();
        QTRY_VERIFY_WITH_TIMEOUT(synthesizer_.FocusIsOutside({window_->winId()}), 10000);
        const QList<int> taken = glypher::shell::test::TakeEverySpareKeycode(display_);
        QVERIFY(!taken.isEmpty());
        RaiseTool();
        if (QTest::currentTestFailed()) {
            glypher::shell::test::GiveSpareKeycodesBack(display_, taken);
            return;
        }
        auto* text2 = window_->findChild<QLineEdit*>(QStringLiteral("Text2"));
        auto* command5 = window_->findChild<QPushButton*>(QStringLiteral("Command5"));
        QVERIFY(text2 && command5);
        QGuiApplication::clipboard()->setText(QStringLiteral("coche ✓"));
        text2->setFocus();
        text2->selectAll();
        QTest::keyClick(text2, Qt::Key_V, Qt::ControlModifier);
        QCOMPARE(text2->text(), QStringLiteral("coche ✓"));
        const qsizetype linesBefore = Lines().size();
        QTest::mouseClick(command5, Qt::LeftButton);
        // Told once the typist has waited for spares in vain.
        QTRY_VERIFY_WITH_TIMEOUT(!window_->Notice().isEmpty(), 30000);
        QTest::qWait(500);
        glypher::shell::test::GiveSpareKeycodesBack(display_, taken);
        QCOMPARE(window_->Notice(), DescribeTyping(TypingEnd::NoKeyForCharacter));
        QCOMPARE(Lines().size(), linesBefore);
        QCOMPARE(glypher::shell::test::KeysDown(display_), QList<int>());
        // The receiver's field is empty: the next line is the next pass alone.
        QVERIFY(synthesizer_.TypeText(QStringLiteral("seule")));
        QVERIFY(synthesizer_.PressEnter());
        QTRY_COMPARE_WITH_TIMEOUT(Lines().size(), linesBefore + 1, 10000);
        QCOMPARE(Lines().last(), QByteArray("seule"));
    }

    // Closing the window while it types a long text off the map: the typing
    // stops, no Enter follows, and before the closing sequence ends the
    // process the map, the keys and the locks (Caps Lock on) are as before.
    void closingMidTypingLeavesTheKeyboardAsFound()
    {
        XkbLockModifiers(display_, XkbUseCoreKbd, LockMask, LockMask);
        XSync(display_, False);
        const QByteArray mapBefore = glypher::shell::test::KeymapDump(display_);
        const QByteArray modifiersBefore = glypher::shell::test::ModifierState(display_);
        X11KeystrokeSynthesizer typist; // the tool's own settings: spares kept between texts
        MainWindow window(MainWindowServices {clipboard_, launcher_, typist, windows_, random_});
        int endedWith = -1;
        ClosingSequence closing(ClosingServices {clipboard_, typist, windows_}, [&](int status) { endedWith = status; });
        window.SetUnloadHandler([&closing](MainWindow& w) { closing.Run(w); });
        window.show();
        window.activateWindow();
        QVERIFY(QTest::qWaitForWindowActive(&window));
        QTRY_VERIFY_WITH_TIMEOUT(!typist.FocusIsOutside({window.winId()}), 10000);
        QString text;
        for (int i = 0; text.size() < 3000; ++i)
            text += QChar(char16_t(0xa1 + (i * 7) % 95));
        auto* text2 = window.findChild<QLineEdit*>(QStringLiteral("Text2"));
        auto* command5 = window.findChild<QPushButton*>(QStringLiteral("Command5"));
        QVERIFY(text2 && command5);
        text2->setText(text);
        emit text2->textEdited(text);
        const qsizetype linesBefore = Lines().size();
        QTest::mouseClick(command5, Qt::LeftButton);
        // Typing is under way once the spares are bound.
        QTRY_VERIFY_WITH_TIMEOUT(glypher::shell::test::KeymapDump(display_) != mapBefore, 10000);
        QTest::qWait(200);
        window.close();
        // The closing sequence has ended "the process": everything is back already.
        QCOMPARE(endedWith, 0);
        QCOMPARE(glypher::shell::test::KeysDown(display_), QList<int>());
        QCOMPARE(glypher::shell::test::ModifierState(display_), modifiersBefore);
        QCOMPARE(glypher::shell::test::KeymapDump(display_), mapBefore);
        XkbLockModifiers(display_, XkbUseCoreKbd, LockMask, 0);
        XSync(display_, False);
        // No Enter came: the part typed is still in the receiver's field.
        QCOMPARE(Lines().size(), linesBefore);
        QVERIFY(synthesizer_.PressEnter());
        QTRY_COMPARE_WITH_TIMEOUT(Lines().size(), linesBefore + 1, 10000);
        const QByteArray partial = Lines().last();
        QVERIFY2(partial.size() < (QStringLiteral(" ") + text).toUtf8().size(), partial.constData());
        QVERIFY((QStringLiteral(" ") + text).toUtf8().startsWith(partial));
    }

private:
    void RaiseTool()
    {
        window_->showNormal();
        window_->raise();
        window_->activateWindow();
        QVERIFY(QTest::qWaitForWindowActive(window_.get()));
        // The window manager must be done raising it, or it may drop the
        // minimise request that follows at once (the keys then stay unsent).
        QTRY_VERIFY_WITH_TIMEOUT(!synthesizer_.FocusIsOutside({window_->winId()}), 10000);
    }

    QString output() const { return dir_.filePath(QStringLiteral("received.txt")); }
    QList<QByteArray> Lines() const
    {
        QFile file(output());
        if (!file.open(QIODevice::ReadOnly))
            return {};
        QList<QByteArray> lines = file.readAll().split('\n');
        lines.removeLast();
        return lines;
    }

    QTemporaryDir dir_;
    Display* display_ = nullptr;
    QProcess receiver_;
    RecordingClipboard clipboard_;
    RecordingProcessLauncher launcher_;
    // Spares given back after every text, so that the map can be compared
    // after each injection; the tool's own setting is tested on its own.
    static X11KeystrokeOptions PerText()
    {
        X11KeystrokeOptions options;
        options.keepBindings = false;
        return options;
    }
    X11KeystrokeSynthesizer synthesizer_ {PerText()};
    QtWindowSystem windows_;
    glypher::PseudoRandom random_;
    std::unique_ptr<MainWindow> window_;
};

QTEST_MAIN(MainWindowInjectionTest)
#include "MainWindowInjectionTest.moc"
