// The tool's start and end on an X11 desktop with a window manager: the
// splash window and its one tick, the closing animation on the real main
// window, and the closing sequence when the window is minimised, closed twice,
// clicked while it shrinks, or closed in the middle of a translation.
#include <QApplication>
#include <QDir>
#include <QLineEdit>
#include <QPointer>
#include <QProcess>
#include <QPushButton>
#include <QScreen>
#include <QTest>
#include <QTimer>
#include <QWindow>
#include <chrono>
#include <memory>

#include "../support/FindControl.hpp"
#include "artwork/Artwork.hpp"
#include "glypher/Random.hpp"
#include "lifecycle/ClosingAnimation.hpp"
#include "lifecycle/ClosingSequence.hpp"
#include "lifecycle/QtWindowOuterSize.hpp"
#include "lifecycle/SplashWindow.hpp"
#include "platform/fake/RecordingClipboard.hpp"
#include "platform/fake/RecordingKeystrokeSynthesizer.hpp"
#include "platform/fake/RecordingProcessLauncher.hpp"
#include "support/SequenceRandom.hpp"
#include "windows/MainWindow.hpp"

using namespace glypher;
using namespace glypher::shell;
using glypher::test::SequenceRandom;

namespace {

void SaveScreenshot(const QString& name)
{
    const QString dir = qEnvironmentVariable("GLYPHER_SCREENSHOT_DIR");
    if (dir.isEmpty())
        return;
    QApplication::processEvents();
    QGuiApplication::primaryScreen()->grabWindow(0).save(QDir(dir).filePath(name + QStringLiteral(".png")));
}

QString XProp(WId window, const char* property)
{
    QProcess xprop;
    xprop.start(QStringLiteral("xprop"), {"-id", QString::number(window), QString::fromLatin1(property)});
    xprop.waitForFinished(10000);
    return QString::fromLatin1(xprop.readAllStandardOutput());
}

// A main window on recording services, as the splash opens it.
struct Tool {
    Tool() : random(std::vector<float> {0.5f}), window(MainWindowServices {clipboard, launcher, keystrokes, random}) {}

    template <typename T>
    T* Find(const char* name)
    {
        return FindControl<T>(window, name);
    }

    bool ShowAndWait()
    {
        window.show();
        return QTest::qWaitForWindowExposed(&window) && QTest::qWaitFor([&] {
                   // The frame is known once the window manager has framed it.
                   return window.frameGeometry().height() > window.height();
               });
    }

    RecordingClipboard clipboard;
    RecordingProcessLauncher launcher;
    RecordingKeystrokeSynthesizer keystrokes;
    SequenceRandom random;
    MainWindow window;
};

struct EndRecorder {
    int calls = 0;
    int status = -1;
    bool windowVisibleAtEnd = false;
    QPointer<QWidget> window;

    std::function<void(int)> Get()
    {
        return [this](int s) {
            ++calls;
            status = s;
            windowVisibleAtEnd = window && window->isVisible();
        };
    }
};

} // namespace

class LifecycleTest : public QObject {
    Q_OBJECT

private slots:
    void splashIsBorderlessCentredAndSizedToItsPicture();
    void splashTickOpensOneMainWindowOnceAndGoes();
    void clicksAndKeysOnSplashChangeNothing();
    void animationOnRealWindowRunsItsBoundedPasses();
    void closingAnimatesThenEndsProcessOnce();
    void minimisedWindowEndsWithoutAnimation();
    void secondCloseAndClicksDuringAnimationAreSwallowed();
    void closeDuringTranslationEndsProcess();
    void minimisedDuringAnimationStillEnds();
};

void LifecycleTest::splashIsBorderlessCentredAndSizedToItsPicture()
{
    QPointer<SplashWindow> splash = new SplashWindow(artwork::SplashPicture(), [] {});
    bool painted = false;
    connect(splash, &SplashWindow::FirstPainted, this, [&] { painted = true; });
    splash->show();
    QVERIFY(QTest::qWaitForWindowExposed(splash));
    QVERIFY(QTest::qWaitFor([&] { return painted; }));

    QCOMPARE(splash->objectName(), QStringLiteral("Form2"));
    // 4590 x 1980 twips, no frame around it.
    QCOMPARE(splash->size(), QSize(306, 132));
    QCOMPARE(splash->frameGeometry(), splash->geometry());
    QVERIFY(splash->windowFlags().testFlag(Qt::FramelessWindowHint));
    const QRect screen = QGuiApplication::primaryScreen()->geometry();
    QVERIFY(qAbs(splash->geometry().center().x() - screen.center().x()) <= 1);
    QVERIFY(qAbs(splash->geometry().center().y() - screen.center().y()) <= 1);
    // A splash window to the window manager: no taskbar button, no decoration.
    QVERIFY2(XProp(splash->winId(), "_NET_WM_WINDOW_TYPE").contains(QStringLiteral("_NET_WM_WINDOW_TYPE_SPLASH")),
             qPrintable(XProp(splash->winId(), "_NET_WM_WINDOW_TYPE")));

    // The picture sits unscaled at the top-left: the window shows its first
    // 306 x 132 pixels exactly.
    const QImage picture = artwork::SplashPicture().convertToFormat(QImage::Format_RGB32);
    const QImage shown = splash->grab().toImage().convertToFormat(QImage::Format_RGB32);
    QCOMPARE(shown.size(), QSize(306, 132));
    QCOMPARE(shown, picture.copy(0, 0, 306, 132));
    SaveScreenshot(QStringLiteral("lifecycle-splash"));
    delete splash;
}

void LifecycleTest::splashTickOpensOneMainWindowOnceAndGoes()
{
    std::unique_ptr<Tool> tool;
    int opened = 0;
    bool splashVisibleWhenOpened = false;
    QPointer<SplashWindow> splash;
    splash = new SplashWindow(artwork::SplashPicture(), [&] {
        ++opened;
        splashVisibleWhenOpened = splash && splash->isVisible();
        tool = std::make_unique<Tool>();
        tool->window.show();
        tool->window.activateWindow();
    });
    auto* timer = splash->findChild<QTimer*>(QStringLiteral("Timer1"));
    QVERIFY(timer != nullptr);
    QVERIFY(timer->isSingleShot());
    QCOMPARE(timer->interval(), 1500);
    QVERIFY(timer->isActive());
    splash->show();
    QVERIFY(QTest::qWaitForWindowExposed(splash));
    QCOMPARE(opened, 0);

    // The main window opens, then the splash is destroyed with its timer.
    QVERIFY(QTest::qWaitFor([&] { return splash.isNull(); }, 5000));
    QCOMPARE(opened, 1);
    QVERIFY(splashVisibleWhenOpened);
    QVERIFY(QTest::qWaitForWindowActive(&tool->window));
    QCOMPARE(QApplication::focusWidget(), tool->Find<QLineEdit>("Text1"));
    QVERIFY(tool->Find<QLineEdit>("Text1")->text().isEmpty());
    QVERIFY(tool->Find<QLineEdit>("Text2")->text().isEmpty());

    // No second tick, and one main window only.
    QTest::qWait(1700);
    QCOMPARE(opened, 1);
    int mainWindows = 0;
    for (QWidget* widget : QApplication::topLevelWidgets())
        mainWindows += widget->objectName() == QStringLiteral("Form1") ? 1 : 0;
    QCOMPARE(mainWindows, 1);
    QVERIFY(tool->clipboard.texts.isEmpty());
}

void LifecycleTest::clicksAndKeysOnSplashChangeNothing()
{
    int opened = 0;
    QPointer<SplashWindow> splash = new SplashWindow(artwork::SplashPicture(), [&] { ++opened; });
    splash->show();
    QVERIFY(QTest::qWaitForWindowExposed(splash));
    auto* timer = splash->findChild<QTimer*>(QStringLiteral("Timer1"));
    const int remainingBefore = timer->remainingTime();

    QTest::mouseClick(splash, Qt::LeftButton, {}, QPoint(150, 60));
    QTest::mouseDClick(splash, Qt::LeftButton, {}, QPoint(10, 10));
    QTest::mouseClick(splash, Qt::RightButton, {}, QPoint(300, 130));
    for (const Qt::Key key : {Qt::Key_Escape, Qt::Key_Return, Qt::Key_Space, Qt::Key_A})
        QTest::keyClick(splash, key);
    QTest::keyClick(splash, Qt::Key_F4, Qt::AltModifier);
    // A real click through the X server as well.
    const QPoint centre = splash->mapToGlobal(QPoint(153, 66));
    QProcess::execute(QStringLiteral("xdotool"),
                      {"mousemove", QString::number(centre.x()), QString::number(centre.y()), "click", "1"});
    QApplication::processEvents();

    QVERIFY(!splash.isNull());
    QVERIFY(splash->isVisible());
    QCOMPARE(opened, 0);
    // The wait is not shortened (nor restarted) by the input.
    QVERIFY(timer->isActive());
    QVERIFY(timer->remainingTime() <= remainingBefore);
    QVERIFY(timer->remainingTime() > 0);
    QVERIFY(QTest::qWaitFor([&] { return splash.isNull(); }, 5000));
    QCOMPARE(opened, 1);
}

void LifecycleTest::animationOnRealWindowRunsItsBoundedPasses()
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

void LifecycleTest::closingAnimatesThenEndsProcessOnce()
{
    Tool tool;
    QVERIFY(tool.ShowAndWait());
    EndRecorder end;
    end.window = &tool.window;
    ClosingSequence closing(ClosingOptions {QString(), std::chrono::milliseconds(500), end.Get()});
    tool.window.SetUnloadHandler([&](MainWindow& w) { closing.Run(w); });
    const long bound = static_cast<long>(static_cast<float>(tool.window.frameGeometry().height() * 15) / 2);

    tool.window.close();
    QCOMPARE(end.calls, 1);
    QCOMPARE(end.status, 0);
    QVERIFY(closing.LastAnimated());
    QCOMPARE(closing.LastPasses().heightPasses, bound);
    QVERIFY(!closing.Running());
}

void LifecycleTest::minimisedWindowEndsWithoutAnimation()
{
    Tool tool;
    QVERIFY(tool.ShowAndWait());
    tool.window.showMinimized();
    QVERIFY(QTest::qWaitFor([&] { return tool.window.isMinimized(); }));
    EndRecorder end;
    ClosingSequence closing(ClosingOptions {QString(), std::chrono::milliseconds(500), end.Get()});
    tool.window.SetUnloadHandler([&](MainWindow& w) { closing.Run(w); });

    // Closed from outside, as from the taskbar: through the window manager.
    QProcess::execute(QStringLiteral("wmctrl"), {"-i", "-c", QString::number(tool.window.winId())});
    QVERIFY(QTest::qWaitFor([&] { return end.calls > 0; }, 5000));
    QCOMPARE(end.calls, 1);
    QVERIFY(!closing.LastAnimated());
    QCOMPARE(closing.LastPasses().heightPasses, 0L);
}

void LifecycleTest::secondCloseAndClicksDuringAnimationAreSwallowed()
{
    Tool tool;
    QVERIFY(tool.ShowAndWait());
    EndRecorder end;
    end.window = &tool.window;
    ClosingSequence closing(ClosingOptions {QString(), std::chrono::milliseconds(500), end.Get()});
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

void LifecycleTest::closeDuringTranslationEndsProcess()
{
    Tool tool;
    QVERIFY(tool.ShowAndWait());
    EndRecorder end;
    ClosingSequence closing(ClosingOptions {QString(), std::chrono::milliseconds(500), end.Get()});
    tool.window.SetUnloadHandler([&](MainWindow& w) { closing.Run(w); });
    // Typed, so that the message reaches the decoration state.
    auto* text1 = tool.Find<QLineEdit>("Text1");
    text1->setText(QString(1999, QLatin1Char('a')));
    QTest::keyClick(text1, Qt::Key_A);
    QCOMPARE(tool.window.State().Message().size(), std::size_t {2000});

    // The translation processes events after every character: the close
    // arrives inside it.
    QTimer::singleShot(0, &tool.window, [&] { tool.window.close(); });
    QTest::mouseClick(tool.Find<QPushButton>("Command6"), Qt::LeftButton);
    QCOMPARE(end.calls, 1);
    QVERIFY(closing.LastAnimated());
}

void LifecycleTest::minimisedDuringAnimationStillEnds()
{
    Tool tool;
    QVERIFY(tool.ShowAndWait());
    EndRecorder end;
    ClosingSequence closing(ClosingOptions {QString(), std::chrono::milliseconds(500), end.Get()});
    tool.window.SetUnloadHandler([&](MainWindow& w) { closing.Run(w); });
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

QTEST_MAIN(LifecycleTest)
#include "LifecycleTest.moc"
