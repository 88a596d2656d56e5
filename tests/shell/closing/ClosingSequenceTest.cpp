// The closing of the tool on an X11 desktop with a window manager: the
// animation on the real main window, and the closing sequence when the window
// is minimised, closed twice, clicked while it shrinks, or closed in the
// middle of a translation.
#include <QApplication>
#include <QElapsedTimer>
#include <QLineEdit>
#include <QPointer>
#include <QProcess>
#include <QPushButton>
#include <QTest>
#include <atomic>
#include <chrono>
#include <limits>
#include <thread>
#include <QTimer>
#include <memory>

#include "support/ToolFixture.hpp"
#include "artwork/Artwork.hpp"
#include "closing/ClosingAnimation.hpp"
#include "closing/ClosingSequence.hpp"
#include "platform/qt/QtWindowOuterSize.hpp"

using namespace glypher;
using namespace glypher::shell;
using namespace glypher::shell::test;

namespace {

// A main window whose close runs the real closing sequence, with the end of
// the process recorded instead of made.
struct ClosingTool : Tool {
    ClosingTool()
        : closing(ClosingServices {clipboard, keystrokes, windows}, end.Get())
    {
        end.window = &window;
        window.SetUnloadHandler([this](MainWindow& w) { closing.Run(w); });
    }

    // Typed at the end, so that the message reaches the decoration state.
    void TypeLongMessage(qsizetype length)
    {
        auto* text1 = Find<QLineEdit>("Text1");
        text1->setText(QString(length - 1, QLatin1Char('a')));
        QTest::keyClick(text1, Qt::Key_B);
    }

    EndRecorder end;
    ClosingSequence closing;
};

} // namespace

class ClosingSequenceTest : public QObject {
    Q_OBJECT

private slots:
    void animationOnRealWindowRunsItsBoundedPasses();
    void closingAnimatesThenEndsProcessOnce();
    void minimisedWindowEndsWithoutAnimation();
    void secondCloseAndClicksDuringAnimationAreSwallowed();
    void closeDuringTranslationEndsProcess();
    void hugeTextsDoNotSlowTheClosingDown();
    void minimisedDuringAnimationStillEnds();
    void windowDestroyedByOthersEndsWithoutAnimation();
    void aPassThatBlocksStillEndsTheProcessSoonAfterTheBudget();
};

void ClosingSequenceTest::animationOnRealWindowRunsItsBoundedPasses()
{
    Tool tool;
    QVERIFY(tool.ShowAndWait());
    QtWindowOuterSize size(tool.window);
    const float height = size.Height();
    const float width = size.Width();
    QCOMPARE(height, static_cast<float>(tool.window.frameGeometry().height() * 15));
    QCOMPARE(width, static_cast<float>(tool.window.frameGeometry().width() * 15));

    SaveScreenshot(QStringLiteral("lifecycle-before-closing"));
    long pumps = 0;
    float lowestHeight = height;
    float lowestWidth = width;
    bool shotHeight = false;
    bool shotWidth = false;
    const auto started = std::chrono::steady_clock::now();
    const ClosingPasses passes = RunClosingAnimation(size, [&] {
        ++pumps;
        QApplication::processEvents();
        lowestHeight = std::min(lowestHeight, size.Height());
        lowestWidth = std::min(lowestWidth, size.Width());
        if (pumps == 40) {
            shotHeight = true;
            SaveScreenshot(QStringLiteral("lifecycle-shrinking-height"));
        }
        if (pumps == static_cast<long>(height / 2) + 150) {
            shotWidth = true;
            SaveScreenshot(QStringLiteral("lifecycle-shrinking-width"));
        }
    });
    const auto elapsed = std::chrono::duration_cast<std::chrono::milliseconds>(std::chrono::steady_clock::now() - started);
    qInfo("animation: %.0f x %.0f twips, %ld + %ld passes, %lld ms", double(height), double(width), passes.heightPasses,
          passes.widthPasses, static_cast<long long>(elapsed.count()));

    QCOMPARE(pumps, passes.heightPasses + passes.widthPasses);
    // openbox keeps the title bar and the borders (and the client keeps one
    // pixel), so neither dimension reaches 11 twips: each loop runs out at its
    // bound, the largest whole number not above half the dimension, the width
    // being read before its loop (the strip leaves it as it was).
    QVERIFY(!passes.heightCollapsed);
    QCOMPARE(passes.heightPasses, static_cast<long>(height / 2));
    QVERIFY(!passes.widthCollapsed);
    QCOMPARE(passes.widthPasses, static_cast<long>(width / 2));
    // It really shrank in both directions. How far depends on how quickly the
    // window manager answers (late answers push the size back up), so no more
    // than that is asked.
    QVERIFY(lowestHeight < height);
    QVERIFY(lowestWidth < width);
    QVERIFY(shotHeight);
    QVERIFY(shotWidth);
}

void ClosingSequenceTest::closingAnimatesThenEndsProcessOnce()
{
    ClosingTool tool;
    QVERIFY(tool.ShowAndWait());
    EndRecorder& end = tool.end;
    ClosingSequence& closing = tool.closing;
    const long bound = static_cast<long>(static_cast<float>(tool.window.frameGeometry().height() * 15) / 2);

    tool.window.close();
    QCOMPARE(end.calls, 1);
    QCOMPARE(end.status, 0);
    QVERIFY(closing.LastAnimated());
    // Typing under way was stopped and the clipboard's text handed over, once each.
    QCOMPARE(tool.keystrokes.stops, 1);
    QCOMPARE(tool.clipboard.keepRequests, 1);
    QCOMPARE(closing.LastPasses().heightPasses, bound);
    QVERIFY(!closing.Running());
}

void ClosingSequenceTest::minimisedWindowEndsWithoutAnimation()
{
    ClosingTool tool;
    QVERIFY(tool.ShowAndWait());
    tool.window.showMinimized();
    QVERIFY(QTest::qWaitFor([&] { return tool.window.isMinimized(); }));
    EndRecorder& end = tool.end;
    ClosingSequence& closing = tool.closing;

    // Closed from outside, as from the taskbar: through the window manager.
    QProcess::execute(QStringLiteral("wmctrl"), {"-i", "-c", QString::number(tool.window.winId())});
    QVERIFY(QTest::qWaitFor([&] { return end.calls > 0; }, 5000));
    QCOMPARE(end.calls, 1);
    QVERIFY(!closing.LastAnimated());
    QCOMPARE(closing.LastPasses().heightPasses, 0L);
}

void ClosingSequenceTest::secondCloseAndClicksDuringAnimationAreSwallowed()
{
    ClosingTool tool;
    QVERIFY(tool.ShowAndWait());
    EndRecorder& end = tool.end;
    ClosingSequence& closing = tool.closing;
    const long bound = static_cast<long>(static_cast<float>(tool.window.frameGeometry().height() * 15) / 2);
    int unloads = 0;
    tool.window.SetUnloadHandler([&](MainWindow& w) {
        ++unloads;
        closing.Run(w);
    });

    // Queued now, delivered by the animation's own event processing.
    bool deliveredDuringAnimation = false;
    QTimer::singleShot(0, &tool.window, [&] {
        deliveredDuringAnimation = closing.Running();
        tool.window.close();
        QTest::mouseClick(tool.Find<QPushButton>("Command3"), Qt::LeftButton);
        QTest::keyClick(tool.Find<QLineEdit>("Text1"), Qt::Key_X);
        QProcess::execute(QStringLiteral("wmctrl"), {"-i", "-c", QString::number(tool.window.winId())});
    });
    tool.window.close();

    QVERIFY(deliveredDuringAnimation);
    QCOMPARE(end.calls, 1);
    // The second close neither ran the handler again nor hid the shrinking window.
    QCOMPARE(unloads, 1);
    QVERIFY(end.windowVisibleAtEnd);
    // The click and the key did nothing.
    QVERIFY(tool.clipboard.texts.isEmpty());
    QVERIFY(tool.window.State().Result().empty());
    QVERIFY(tool.Find<QLineEdit>("Text1")->text().isEmpty());
    // The animation ran its full course although a close arrived in the middle.
    QCOMPARE(closing.LastPasses().heightPasses, bound);
}

void ClosingSequenceTest::closeDuringTranslationEndsProcess()
{
    ClosingTool tool;
    QVERIFY(tool.ShowAndWait());
    EndRecorder& end = tool.end;
    ClosingSequence& closing = tool.closing;
    tool.TypeLongMessage(2000);
    QCOMPARE(tool.window.State().Message().size(), std::size_t {2000});

    // The translation processes events after every character: the close
    // arrives inside it.
    QTimer::singleShot(0, &tool.window, [&] { tool.window.close(); });
    QTest::mouseClick(tool.Find<QPushButton>("Command6"), Qt::LeftButton);
    QCOMPARE(end.calls, 1);
    QVERIFY(closing.LastAnimated());
}

void ClosingSequenceTest::hugeTextsDoNotSlowTheClosingDown()
{
    ClosingTool tool;
    QVERIFY(tool.ShowAndWait());
    EndRecorder& end = tool.end;
    ClosingSequence& closing = tool.closing;
    // A million characters in the message box, and framed. The user's typing
    // and pasting stop at 32,766, but the program's own texts may grow past
    // that (a result framed and reused again and again): the box's limit is
    // lifted here to make one at once.
    tool.Find<QLineEdit>("Text1")->setMaxLength(std::numeric_limits<int>::max());
    tool.TypeLongMessage(1000000);
    QCOMPARE(tool.window.State().Message().size(), std::size_t {1000000});
    tool.Click("Command4");
    const QString result = QString::fromStdU32String(tool.window.State().Result());
    QVERIFY(result.size() > 1000000);
    QCOMPARE(tool.clipboard.texts.last(), result);

    QElapsedTimer clock;
    clock.start();
    tool.window.close();
    // Far above what it takes (well under a second), far below the tens of
    // seconds it took while every pass laid the whole text out again.
    QVERIFY2(clock.elapsed() < 10000, qPrintable(QString::number(clock.elapsed())));
    QCOMPARE(end.calls, 1);
    QVERIFY(closing.LastAnimated());
    // The texts themselves are untouched: only what the boxes show went.
    QCOMPARE(tool.window.State().Message().size(), std::size_t {1000000});
    QCOMPARE(QString::fromStdU32String(tool.window.State().Result()), result);
    QCOMPARE(tool.clipboard.texts.last(), result);
}

void ClosingSequenceTest::minimisedDuringAnimationStillEnds()
{
    ClosingTool tool;
    QVERIFY(tool.ShowAndWait());
    EndRecorder& end = tool.end;
    ClosingSequence& closing = tool.closing;
    const float height = static_cast<float>(tool.window.frameGeometry().height() * 15);

    // Minimised by the window manager in the middle of the shrinking.
    bool minimisedDuringAnimation = false;
    QTimer::singleShot(0, &tool.window, [&] {
        QProcess::execute(QStringLiteral("xdotool"), {"windowminimize", QString::number(tool.window.winId())});
        minimisedDuringAnimation = closing.Running();
    });
    tool.window.close();
    QVERIFY(minimisedDuringAnimation);
    QCOMPARE(end.calls, 1);
    QVERIFY(closing.LastAnimated());
    QVERIFY(closing.LastPasses().heightPasses <= static_cast<long>(height / 2));
}

void ClosingSequenceTest::windowDestroyedByOthersEndsWithoutAnimation()
{
    ClosingTool tool;
    QVERIFY(tool.ShowAndWait());
    tool.windows.WhenDestroyedByOthers(tool.window, [&] { tool.closing.RunWithoutWindow(); });
    QCOMPARE(tool.windows.watched, &tool.window);

    tool.windows.DestroyByOthers();
    // As a close ends it: typing stopped, the text handed over, the process
    // ended once; but nothing is left to shrink.
    QCOMPARE(tool.end.calls, 1);
    QCOMPARE(tool.end.status, 0);
    QCOMPARE(tool.keystrokes.stops, 1);
    QCOMPARE(tool.clipboard.keepRequests, 1);
    QVERIFY(!tool.closing.LastAnimated());
    QCOMPARE(tool.closing.LastPasses().heightPasses, 0L);
    QVERIFY(!tool.closing.Running());
}

void ClosingSequenceTest::aPassThatBlocksStillEndsTheProcessSoonAfterTheBudget()
{
    // One pass waits 3 s (a resize a busy display server answers late): the
    // process ends all the same, the grace after the budget, from another thread.
    Tool tool;
    QVERIFY(tool.ShowAndWait());
    QElapsedTimer clock;
    std::atomic<int> calls {0};
    std::atomic<int> status {-1};
    std::atomic<qint64> endedAt {-1};
    ClosingSequence closing(ClosingServices {tool.clipboard, tool.keystrokes, tool.windows}, [&](int s) {
        endedAt = clock.elapsed();
        status = s;
        ++calls;
    });
    constexpr std::chrono::milliseconds budget {100};
    closing.SetAnimationBudget(budget);
    tool.window.SetUnloadHandler([&](MainWindow& w) { closing.Run(w); });
    bool blocked = false;
    QTimer::singleShot(0, &tool.window, [&] {
        blocked = closing.Running();
        std::this_thread::sleep_for(std::chrono::seconds(3));
    });
    clock.start();
    tool.window.close();
    QVERIFY(blocked); // the pass under way blocked
    QCOMPARE(calls.load(), 1); // once, though the animation went on after it
    QCOMPARE(status.load(), 0);
    const qint64 due = (budget + ClosingEndGrace).count();
    QVERIFY2(endedAt >= due && endedAt < due + 1000, qPrintable(QString::number(endedAt.load())));
    QVERIFY(closing.LastAnimated());
    QVERIFY(!closing.Running());
}

QTEST_MAIN(ClosingSequenceTest)
#include "ClosingSequenceTest.moc"
