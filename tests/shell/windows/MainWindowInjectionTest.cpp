// "Injecter" from the real main window with the real X11 synthesizer: a
// receiving program has the focus before the tool is raised; the click must
// minimise the tool and deliver exactly " " + Result + Enter to the receiver,
// with the clipboard, the keyboard map and the keys as before.
#include <QFile>
#include <QLineEdit>
#include <QProcess>
#include <QPushButton>
#include <QTemporaryDir>
#include <QTest>

#include "KeyboardState.hpp"
#include "glypher/Random.hpp"
#include "platform/fake/RecordingClipboard.hpp"
#include "platform/fake/RecordingProcessLauncher.hpp"
#include "platform/qt/QtWindowSystem.hpp"
#include "platform/x11/X11KeystrokeSynthesizer.hpp"
#include "windows/MainWindow.hpp"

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
        window_->showNormal();
        window_->raise();
        window_->activateWindow();
        QVERIFY(QTest::qWaitForWindowActive(window_.get()));
        // The window manager must be done raising it, or it may drop the
        // minimise request that follows at once (the keys then stay unsent).
        QTRY_VERIFY_WITH_TIMEOUT(!synthesizer_.FocusIsOutside({window_->winId()}), 10000);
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
        const QByteArray mapBefore = glypher::test::KeymapDump(display_);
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
        QTRY_COMPARE_WITH_TIMEOUT(glypher::test::KeymapDump(display_), mapBefore, 5000);
        QCOMPARE(glypher::test::KeysDown(display_), QList<int>());
    }

private:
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
