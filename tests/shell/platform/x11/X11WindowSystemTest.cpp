// Placing windows on a real X11 window manager (openbox): a framed window is
// centred by its frame, not by its client area, and opens there without
// moving afterwards; a frameless one is centred as it is. A window destroyed
// by another client is reported once; one that Qt replaced itself is not.
#include <QGuiApplication>
#include <QScreen>
#include <QTest>
#include <QWidget>
#include <QWindow>

#include "platform/x11/X11WindowSystem.hpp"

// Last: Xlib's macros (Bool, Status, None) clash with Qt's headers.
#include <X11/Xlib.h>

using glypher::shell::X11WindowSystem;

class X11WindowSystemTest : public QObject {
    Q_OBJECT

private slots:
    void centresAWindowByItsFrame_data()
    {
        QTest::addColumn<bool>("frameless");
        QTest::addColumn<QSize>("size");
        QTest::newRow("the main window's size, framed") << false << QSize(345, 136);
        QTest::newRow("an odd size, framed") << false << QSize(301, 117);
        QTest::newRow("the splash's size, frameless") << true << QSize(306, 132);
    }

    void centresAWindowByItsFrame()
    {
        QFETCH(bool, frameless);
        QFETCH(QSize, size);
        QWidget window(nullptr, frameless ? Qt::SplashScreen | Qt::FramelessWindowHint : Qt::Window);
        window.setFixedSize(size);
        X11WindowSystem windows;
        windows.CentreOnScreen(window);
        window.show();
        QVERIFY(QTest::qWaitForWindowExposed(&window));
        // Framed once the window manager has put its frame around it.
        if (!frameless)
            QVERIFY(QTest::qWaitFor([&] { return window.frameGeometry().height() > window.height(); }));
        // A frameless window is its own frame. (Qt works out frame margins from
        // the window manager's parent window, and on a busy machine it may
        // catch openbox's while it is still 1x1: its frameGeometry() then
        // stays 1x1 although the window is not.)
        auto outer = [&] { return frameless ? window.geometry() : window.frameGeometry(); };
        const QRect firstFrame = outer();
        QTest::qWait(200);
        QCOMPARE(outer(), firstFrame); // it opened where it stays
        const QRect area = window.screen()->availableGeometry();
        const QRect frame = outer();
        if (frameless)
            QCOMPARE(frame.size(), size);
        // Equal margins on both sides, to the pixel an odd size leaves over.
        QVERIFY2(qAbs((frame.left() - area.left()) - (area.right() - frame.right())) <= 1,
                 qPrintable(QStringLiteral("frame %1,%2 %3x%4").arg(frame.x()).arg(frame.y()).arg(frame.width()).arg(frame.height())));
        QVERIFY2(qAbs((frame.top() - area.top()) - (area.bottom() - frame.bottom())) <= 1,
                 qPrintable(QStringLiteral("frame %1,%2 %3x%4").arg(frame.x()).arg(frame.y()).arg(frame.width()).arg(frame.height())));
    }

    void reportsAWindowDestroyedByAnotherClient_data()
    {
        QTest::addColumn<bool>("shown");
        QTest::newRow("on the screen") << true;
        QTest::newRow("never shown (or hidden)") << false;
    }

    void reportsAWindowDestroyedByAnotherClient()
    {
        QFETCH(bool, shown);
        QWidget window;
        window.setFixedSize(345, 136);
        X11WindowSystem windows;
        window.winId();
        int reports = 0;
        windows.WhenDestroyedByOthers(window, [&] { ++reports; });
        if (shown) {
            window.show();
            QVERIFY(QTest::qWaitForWindowExposed(&window));
        }
        // Another client, as `xdotool windowclose` does.
        Display* other = XOpenDisplay(nullptr);
        QVERIFY(other != nullptr);
        XDestroyWindow(other, static_cast<Window>(window.winId()));
        XCloseDisplay(other);
        QVERIFY(QTest::qWaitFor([&] { return reports > 0; }, 2000));
        QTest::qWait(200);
        QCOMPARE(reports, 1);
    }

    void saysNothingWhenQtReplacesTheWindowItself()
    {
        QWidget window;
        X11WindowSystem windows;
        window.show();
        QVERIFY(QTest::qWaitForWindowExposed(&window));
        int reports = 0;
        windows.WhenDestroyedByOthers(window, [&] { ++reports; });
        const WId first = window.winId();
        // Qt destroys the native window itself, and makes another.
        window.hide();
        window.windowHandle()->destroy();
        window.show();
        QVERIFY(QTest::qWaitForWindowExposed(&window));
        QVERIFY(window.winId() != first);
        QTest::qWait(300);
        QCOMPARE(reports, 0);
    }
};

QTEST_MAIN(X11WindowSystemTest)
#include "X11WindowSystemTest.moc"
