// The splash window on an X11 desktop with a window manager: borderless,
// centred, its picture unscaled, and its one tick that opens one main window.
#include <QApplication>
#include <QLineEdit>
#include <QPointer>
#include <QProcess>
#include <QPushButton>
#include <QTest>
#include <QTimer>
#include <memory>

#include "support/ToolFixture.hpp"
#include "artwork/Artwork.hpp"
#include "windows/SplashWindow.hpp"

using namespace glypher;
using namespace glypher::shell;
using namespace glypher::shell::test;

// Each test builds its own splash and hands it a callback for the tick. A passing test ends with
// its splash destroyed, so no tick reaches the next one.
class SplashWindowTest : public QObject {
    Q_OBJECT

private slots:
    void splashIsBorderlessCentredAndSizedToItsPicture();
    void splashTickOpensOneMainWindowOnceAndGoes();
    void clicksAndKeysOnSplashChangeNothing();

private:
    RecordingWindowSystem windows_;
};


void SplashWindowTest::splashIsBorderlessCentredAndSizedToItsPicture()
{
    QPointer<SplashWindow> splash = new SplashWindow(artwork::SplashPicture(), windows_, [] {});
    bool painted = false;
    // Connected before show(), so the first paint cannot slip by unseen.
    connect(splash, &SplashWindow::FirstPainted, this, [&] { painted = true; });
    splash->show();
    QVERIFY(QTest::qWaitForWindowExposed(splash));
    QVERIFY(QTest::qWaitFor([&] { return painted; }));

    QCOMPARE(splash->objectName(), QStringLiteral("Form2"));
    // 4590 x 1980 twips, no frame around it.
    QCOMPARE(splash->size(), QSize(306, 132));
    // Equal rectangles mean that the window manager added no border or title bar.
    QCOMPARE(splash->frameGeometry(), splash->geometry());
    QVERIFY(splash->windowFlags().testFlag(Qt::FramelessWindowHint));
    const QRect screen = QGuiApplication::primaryScreen()->geometry();
    // QRect::center() rounds down, hence the one pixel of slack: on a screen 1365 wide the centre
    // is 682, while a 306 wide window at 529 has its centre at 681.
    QVERIFY(qAbs(splash->geometry().center().x() - screen.center().x()) <= 1);
    QVERIFY(qAbs(splash->geometry().center().y() - screen.center().y()) <= 1);
    // A splash window to the window manager: no taskbar button, no decoration.
    QVERIFY2(XProp(splash->winId(), "_NET_WM_WINDOW_TYPE").contains(QStringLiteral("_NET_WM_WINDOW_TYPE_SPLASH")),
             qPrintable(XProp(splash->winId(), "_NET_WM_WINDOW_TYPE")));

    // The picture sits unscaled at the top-left: the window shows its first
    // 306 x 132 pixels exactly.
    const QImage picture = artwork::SplashPicture().convertToFormat(QImage::Format_RGB32);
    // QImage comparison also compares formats, so both sides are brought to RGB32 first.
    const QImage shown = splash->grab().toImage().convertToFormat(QImage::Format_RGB32);
    QCOMPARE(shown.size(), QSize(306, 132));
    QCOMPARE(shown, picture.copy(0, 0, 306, 132));
    SaveScreenshot(QStringLiteral("lifecycle-splash"));
    delete splash;
}

void SplashWindowTest::splashTickOpensOneMainWindowOnceAndGoes()
{
    std::unique_ptr<Tool> tool;
    int opened = 0;
    bool splashVisibleWhenOpened = false;
    // The callback reads this pointer by reference at the tick, after the assignment below has set
    // it.
    QPointer<SplashWindow> splash;
    splash = new SplashWindow(artwork::SplashPicture(), windows_, [&] {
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
    // The timer already runs before show(), so the wait does not depend on the window being
    // exposed.
    QVERIFY(timer->isActive());
    splash->show();
    QVERIFY(QTest::qWaitForWindowExposed(splash));
    QCOMPARE(opened, 0);

    // The main window opens, then the splash is destroyed with its timer.
    QVERIFY(QTest::qWaitFor([&] { return splash.isNull(); }, 5000));
    QCOMPARE(opened, 1);
    QVERIFY(splashVisibleWhenOpened);
    // The window manager grants activation asynchronously, and focusWidget() is only meaningful
    // once it has.
    QVERIFY(QTest::qWaitForWindowActive(&tool->window));
    QCOMPARE(QApplication::focusWidget(), tool->Find<QLineEdit>("Text1"));
    QVERIFY(tool->Find<QLineEdit>("Text1")->text().isEmpty());
    QVERIFY(tool->Find<QLineEdit>("Text2")->text().isEmpty());

    // No second tick, and one main window only.
    QTest::qWait(1700);
    // The 1700 ms wait outlasts the 1500 ms interval, so a repeating timer would have raised the
    // count to 2.
    QCOMPARE(opened, 1);
    int mainWindows = 0;
    // topLevelWidgets() lists hidden windows too, so a second Form1 that was never shown would
    // also count.
    for (QWidget* widget : QApplication::topLevelWidgets())
        mainWindows += widget->objectName() == QStringLiteral("Form1") ? 1 : 0;
    QCOMPARE(mainWindows, 1);
    QVERIFY(tool->clipboard.texts.isEmpty());
}

void SplashWindowTest::clicksAndKeysOnSplashChangeNothing()
{
    int opened = 0;
    QPointer<SplashWindow> splash = new SplashWindow(artwork::SplashPicture(), windows_, [&] { ++opened; });
    splash->show();
    QVERIFY(QTest::qWaitForWindowExposed(splash));
    auto* timer = splash->findChild<QTimer*>(QStringLiteral("Timer1"));
    // Taken before any input, as the baseline for the checks on the timer below.
    const int remainingBefore = timer->remainingTime();

    // The three points lie inside the 306 x 132 window: near the middle, the top-left and the
    // bottom-right.
    QTest::mouseClick(splash, Qt::LeftButton, {}, QPoint(150, 60));
    QTest::mouseDClick(splash, Qt::LeftButton, {}, QPoint(10, 10));
    QTest::mouseClick(splash, Qt::RightButton, {}, QPoint(300, 130));
    for (const Qt::Key key : {Qt::Key_Escape, Qt::Key_Return, Qt::Key_Space, Qt::Key_A})
        QTest::keyClick(splash, key);
    // QTest delivers this to the widget itself, not through the window manager, so it tests how
    // the splash handles the keys.
    QTest::keyClick(splash, Qt::Key_F4, Qt::AltModifier);
    // A real click through the X server as well.
    const QPoint centre = splash->mapToGlobal(QPoint(153, 66));
    // xdotool takes screen coordinates, hence mapToGlobal above. execute() blocks until it exits,
    // and processEvents() then handles the click that has arrived.
    QProcess::execute(QStringLiteral("xdotool"),
                      {"mousemove", QString::number(centre.x()), QString::number(centre.y()), "click", "1"});
    QApplication::processEvents();

    QVERIFY(!splash.isNull());
    QVERIFY(splash->isVisible());
    QCOMPARE(opened, 0);
    // The wait is not shortened (nor restarted) by the input.
    QVERIFY(timer->isActive());
    // With 1400 ms left before the input and 300 ms spent on it, about 1100 remain; a restart
    // would show nearly 1500 and fail here.
    QVERIFY(timer->remainingTime() <= remainingBefore);
    QVERIFY(timer->remainingTime() > 0);
    // The splash must still go by its own tick after all the input, opening once.
    QVERIFY(QTest::qWaitFor([&] { return splash.isNull(); }, 5000));
    QCOMPARE(opened, 1);
}

QTEST_MAIN(SplashWindowTest)
#include "SplashWindowTest.moc"
