// The ping that shows an X client has read the events sent to it before
// (XWaylandKeys, as the Wayland typist uses it on XWayland), on an X desktop
// of its own: a Qt window answers once its event loop runs, also through a
// child that holds the focus; a client that reads nothing leaves the wait at
// its bound, and its late answer does not count for the next ping; a window
// that takes no ping, or no display, is not waited for.
#include <xcb/xcb.h>

#include <QTest>
#include <QWidget>
#include <chrono>
#include <cstdlib>
#include <cstring>
#include <future>

#include "platform/wayland/XWaylandKeys.hpp"

using glypher::shell::wayland::XWaylandKeys;
using Ping = XWaylandKeys::Ping;
using namespace std::chrono_literals;

namespace {

struct Timed {
    Ping ping;
    std::chrono::milliseconds took;
};

Timed TimedPing(XWaylandKeys& keys, std::chrono::milliseconds within)
{
    const auto start = std::chrono::steady_clock::now();
    const Ping ping = keys.PingFocusedClient(within);
    return {ping, std::chrono::duration_cast<std::chrono::milliseconds>(std::chrono::steady_clock::now() - start)};
}

} // namespace

class XClientPingTest : public QObject {
    Q_OBJECT

private slots:
    void initTestCase()
    {
        connection_ = xcb_connect(nullptr, nullptr);
        QVERIFY(xcb_connection_has_error(connection_) == 0);
        root_ = xcb_setup_roots_iterator(xcb_get_setup(connection_)).data->root;
        window_.setWindowTitle(QStringLiteral("ping receiver"));
        window_.resize(200, 100);
        window_.show();
        QVERIFY(QTest::qWaitForWindowActive(&window_));
        FocusOn(static_cast<xcb_window_t>(window_.winId()));
    }

    void cleanupTestCase() { xcb_disconnect(connection_); }

    // The client answers while its event loop runs (here on this thread,
    // the ping waited for on another).
    void answeredOnceTheClientReadsItsEvents_data()
    {
        QTest::addColumn<bool>("throughChild");
        QTest::newRow("the toplevel holds the focus") << false;
        QTest::newRow("a child of it holds the focus") << true;
    }

    void answeredOnceTheClientReadsItsEvents()
    {
        QFETCH(bool, throughChild);
        const auto toplevel = static_cast<xcb_window_t>(window_.winId());
        xcb_window_t child = XCB_NONE;
        if (throughChild) {
            child = NewWindow(toplevel, false, {});
            FocusOn(child);
        }
        XWaylandKeys keys(qgetenv("DISPLAY").toStdString());
        for (int round = 0; round < 3; ++round) {
            std::future<Timed> ping = std::async(std::launch::async, [&] { return TimedPing(keys, 5000ms); });
            QTRY_VERIFY_WITH_TIMEOUT(ping.wait_for(0s) == std::future_status::ready, 10000);
            const Timed answer = ping.get();
            QCOMPARE(answer.ping, Ping::Answered);
            QVERIFY2(answer.took < 2000ms, qPrintable(QString::number(answer.took.count())));
        }
        if (child != XCB_NONE) {
            FocusOn(toplevel);
            xcb_destroy_window(connection_, child);
            xcb_flush(connection_);
        }
    }

    // The ping waited for on this very thread: the client reads nothing.
    void aClientThatReadsNothingIsWaitedForNoLongerThanTheBound()
    {
        XWaylandKeys keys(qgetenv("DISPLAY").toStdString());
        const Timed first = TimedPing(keys, 300ms);
        QCOMPARE(first.ping, Ping::Unanswered);
        QVERIFY2(first.took >= 300ms && first.took < 800ms, qPrintable(QString::number(first.took.count())));
        // The client answers it now; that answer is not the next ping's.
        QTest::qWait(200);
        const Timed second = TimedPing(keys, 300ms);
        QCOMPARE(second.ping, Ping::Unanswered);
        QTest::qWait(200);
    }

    void aWindowThatTakesNoPingIsNotWaitedFor()
    {
        // Its WM_PROTOCOLS name another protocol only, as xterm's do.
        const xcb_window_t other = NewWindow(root_, true, {"WM_DELETE_WINDOW"});
        FocusOn(other);
        XWaylandKeys keys(qgetenv("DISPLAY").toStdString());
        const Timed answer = TimedPing(keys, 5000ms);
        QCOMPARE(answer.ping, Ping::NotTaken);
        QVERIFY2(answer.took < 1000ms, qPrintable(QString::number(answer.took.count())));
        FocusOn(static_cast<xcb_window_t>(window_.winId()));
        xcb_destroy_window(connection_, other);
        xcb_flush(connection_);
    }

    void noDisplayNoPing()
    {
        XWaylandKeys keys("");
        QCOMPARE(keys.PingFocusedClient(5000ms), Ping::NotTaken);
    }

private:
    xcb_atom_t Atom(const char* name)
    {
        xcb_intern_atom_reply_t* reply = xcb_intern_atom_reply(
            connection_, xcb_intern_atom(connection_, 0, static_cast<std::uint16_t>(std::strlen(name)), name), nullptr);
        const xcb_atom_t atom = reply != nullptr ? reply->atom : xcb_atom_t {XCB_ATOM_NONE};
        std::free(reply);
        return atom;
    }

    // A mapped window of this test's own (override-redirect: no window
    // manager between), with these protocols when any.
    xcb_window_t NewWindow(xcb_window_t parent, bool overrideRedirect, const QList<const char*>& protocols)
    {
        const xcb_window_t window = xcb_generate_id(connection_);
        const std::uint32_t values[] = {overrideRedirect ? 1u : 0u};
        xcb_create_window(connection_, XCB_COPY_FROM_PARENT, window, parent, 0, 0, 50, 50, 0,
                          XCB_WINDOW_CLASS_INPUT_OUTPUT, XCB_COPY_FROM_PARENT, XCB_CW_OVERRIDE_REDIRECT, values);
        if (!protocols.isEmpty()) {
            QList<xcb_atom_t> atoms;
            for (const char* name : protocols)
                atoms << Atom(name);
            xcb_change_property(connection_, XCB_PROP_MODE_REPLACE, window, Atom("WM_PROTOCOLS"), XCB_ATOM_ATOM, 32,
                                static_cast<std::uint32_t>(atoms.size()), atoms.constData());
        }
        xcb_map_window(connection_, window);
        xcb_flush(connection_);
        return window;
    }

    xcb_window_t Focus()
    {
        xcb_get_input_focus_reply_t* reply
            = xcb_get_input_focus_reply(connection_, xcb_get_input_focus(connection_), nullptr);
        const xcb_window_t focus = reply != nullptr ? reply->focus : xcb_window_t {XCB_NONE};
        std::free(reply);
        return focus;
    }

    void FocusOn(xcb_window_t window)
    {
        // Set until it holds: a window just mapped may not be viewable yet.
        QTRY_VERIFY_WITH_TIMEOUT(
            [&] {
                xcb_set_input_focus(connection_, XCB_INPUT_FOCUS_PARENT, window, XCB_CURRENT_TIME);
                xcb_flush(connection_);
                QTest::qWait(20);
                return Focus() == window;
            }(),
            5000);
    }

    xcb_connection_t* connection_ = nullptr;
    xcb_window_t root_ = XCB_NONE;
    QWidget window_;
};

QTEST_MAIN(XClientPingTest)
#include "XClientPingTest.moc"
