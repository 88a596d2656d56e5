#include "RemoteDesktopBench.hpp"

#include <QClipboard>
#include <QElapsedTimer>
#include <QGuiApplication>
#include <QRect>
#include <QTest>
#include <algorithm>

#include "../InjectedTexts.hpp"
#include "SessionTool.hpp"

namespace glypher::shell::test {

using namespace glypher::shell::remotedesktop;

bool OnMutter() { return qgetenv("GLYPHER_TEST_COMPOSITOR") == "mutter"; }

RemoteDesktopBench::RemoteDesktopBench() = default;

RemoteDesktopBench::~RemoteDesktopBench()
{
    typist_.reset();
    receivers_.clear();
}

void RemoteDesktopBench::Open()
{
    // As the tool does: whatever the desktop offers.
    typist_ = std::make_unique<RemoteDesktopKeystrokeSynthesizer>();
    QCOMPARE(typist_->Availability(), TypingAvailability::Available);
    // The tool's window: an X11 client on XWayland, as the tool is.
    tool_ = std::make_unique<QWidget>();
    tool_->setWindowTitle(QStringLiteral("Gl¥Ph€R under test"));
    tool_->resize(300, 100);
    tool_->move(900, 620); // apart from the receivers, so that each can be clicked
}

void RemoteDesktopBench::NewTypist() { typist_ = std::make_unique<RemoteDesktopKeystrokeSynthesizer>(); }

void RemoteDesktopBench::Start()
{
    Open();
    if (!QTest::currentTestFailed())
        StartReceivers();
}

QString RemoteDesktopBench::FocusedTitle()
{
    const QList<QByteArray> fields = SessionTool({QStringLiteral("focused")}).split('\t');
    return fields.size() >= 11 ? QString::fromUtf8(fields.at(10)) : QString();
}

void RemoteDesktopBench::Focus(const QString& title)
{
    // mutter now and then minimises the tool's X window again some time
    // after it was shown anew: the user would bring it back from the taskbar.
    if (title == tool_->windowTitle() && !ToolListed()) {
        qWarning("the tool's window was minimised again: shown anew");
        BringToolBack();
    }
    // A click on the window, as the user would: on a point of it that no
    // other window covers (the compositor stacks them as it likes).
    struct Window {
        QString title;
        QRect client, frame;
    };
    QList<Window> windows;
    for (const QByteArray& line : SessionTool({QStringLiteral("windows")}).split('\n')) {
        const QList<QByteArray> f = line.split('\t');
        if (f.size() >= 11)
            windows.append({QString::fromUtf8(f.at(10)), QRect(f.at(1).toInt(), f.at(2).toInt(), f.at(3).toInt(), f.at(4).toInt()),
                            QRect(f.at(5).toInt(), f.at(6).toInt(), f.at(7).toInt(), f.at(8).toInt())});
    }
    for (const Window& target : windows) {
        if (target.title != title)
            continue;
        // Points on the window's visible part, each with the windows whose
        // frames (grown by a decoration's or a client-side resize border,
        // which takes clicks some pixels outside) cover it: free ones first,
        // the nearest to the middle first.
        constexpr int Border = 12;
        struct Candidate {
            QPoint point;
            QStringList over;
        };
        QList<Candidate> candidates;
        for (int row = 1; row < 16; ++row) {
            for (int column = 1; column < 16; ++column) {
                const QPoint point(target.client.x() + target.client.width() * column / 16,
                                   target.client.y() + target.client.height() * row / 16);
                if (!target.frame.adjusted(4, 4, -4, -4).contains(point))
                    continue;
                QStringList over;
                for (const Window& other : windows)
                    if (other.title != title && other.frame.adjusted(-Border, -Border, Border, Border).contains(point))
                        over << other.title;
                candidates.append({point, over});
            }
        }
        const QPoint middle = target.client.center();
        std::stable_sort(candidates.begin(), candidates.end(), [&](const Candidate& a, const Candidate& b) {
            if (a.over.size() != b.over.size())
                return a.over.size() < b.over.size();
            return (a.point - middle).manhattanLength() < (b.point - middle).manhattanLength();
        });
        // Where no point is free (KWin puts new windows in the middle of the
        // screen, one over the other), a covered one is clicked: when a window
        // over it takes the focus, that one is above, and the points it
        // covers are left out.
        QStringList above;
        for (const Candidate& candidate : candidates) {
            if (std::any_of(candidate.over.begin(), candidate.over.end(), [&](const QString& t) { return above.contains(t); }))
                continue;
            QVERIFY(SessionToolDoes({QStringLiteral("click"), QString::number(candidate.point.x()), QString::number(candidate.point.y())}));
            QElapsedTimer clicked;
            clicked.start();
            QString now;
            const bool settled = QTest::qWaitFor([&] {
                now = FocusedTitle();
                return now == title || (clicked.elapsed() > 1500 && candidate.over.contains(now));
            }, DesktopWait);
            if (settled && now == title) {
                // The tool learns from its own X server that it lost the
                // focus, a moment after the compositor moved it.
                if (title != tool_->windowTitle())
                    QTRY_VERIFY_WITH_TIMEOUT(typist_->FocusIsOutside({tool_->winId()}), DesktopWait);
                return;
            }
            if (!candidate.over.contains(now))
                QFAIL(qPrintable(QStringLiteral("a click on ") + title + QStringLiteral(" gave the focus to ") + now));
            above << now;
        }
        QFAIL(qPrintable(QStringLiteral("every point of the window is covered: ") + title + QLatin1Char('\n')
                         + QString::fromUtf8(SessionTool({QStringLiteral("windows")}))));
    }
    QFAIL(qPrintable(QStringLiteral("no window titled ") + title + QLatin1Char('\n')
                     + QString::fromUtf8(SessionTool({QStringLiteral("windows")}))));
}

void RemoteDesktopBench::StartReceivers()
{
    if (!receivers_.empty())
        return;
    // The clipboard as the tool leaves it: its result, copied while its window has the focus.
    tool_->show();
    QVERIFY(QTest::qWaitForWindowExposed(tool_.get()));
    Focus(tool_->windowTitle());
    QGuiApplication::clipboard()->setText(clipboardText_);
    QTRY_COMPARE_WITH_TIMEOUT(ClipboardSeenByWaylandClients(), clipboardText_, DesktopWait);

    const QString receiver = QStringLiteral(GLYPHER_RECEIVER);
    struct Kind {
        QByteArray name;
        QString program;
        QStringList arguments; // %1: the title, %2: the output file
        QByteArray platform;
        bool shim;
        QByteArray gdkBackend = {};
        bool linePerRun = false; // prints its line on Enter and ends: started again
    };
    const QString cat = QStringLiteral("exec cat >> '%2'");
    const QList<Kind> kinds = {
        {"qt-wayland", receiver, {"-qwindowtitle", "%1", "%2"}, "wayland", false},
        {"foot", QStringLiteral("foot"), {"--title", "%1", "--window-size-chars=40x12", "--", "sh", "-c", cat}, {}, true},
        {"xwayland-qt", receiver, {"-qwindowtitle", "%1", "-qwindowgeometry", "500x40+20+640", "%2"}, "xcb", false},
        {"xterm", QStringLiteral("xterm"), {"-title", "%1", "-geometry", "40x4+760+20", "-e", "sh", "-c", cat}, {}, false},
        // A GTK 3 field (a dialog's, native Wayland) and a VTE terminal. KWin
        // puts native windows in the middle of the screen, one over the
        // other: from the narrowest to the widest, each is lower than the
        // one before, so that a part of every one stays in view. The
        // dialog's buttons are thus far from the others (a click meant for
        // one of them never cancels it).
        {"gtk-wayland", QStringLiteral("zenity"), {"--entry", "--title", "%1", "--text", "%1", "--height", "560"}, {}, false,
         "wayland", true},
        {"vte", QStringLiteral("xfce4-terminal"),
         {"--disable-server", "--title", "%1", "--hide-menubar", "--hide-toolbar", "--hide-scrollbar", "--geometry", "40x4", "-x",
          "sh", "-c", cat},
         {}, false, "wayland"},
    };
    for (const Kind& kind : kinds) {
        const QString title = QStringLiteral("receiver ") + QString::fromLatin1(kind.name);
        const QString path = dir_.filePath(QString::fromLatin1(kind.name) + QStringLiteral(".txt"));
        QStringList arguments;
        for (const QString& argument : kind.arguments)
            arguments << QString(argument).replace(QStringLiteral("%1"), title).replace(QStringLiteral("%2"), path);
        auto started = std::make_unique<Receiver>(kind.name, title, path);
        QMap<QString, QString> environment {{QStringLiteral("LANG"), QStringLiteral("C.UTF-8")}};
        if (!kind.platform.isEmpty())
            environment.insert(QStringLiteral("QT_QPA_PLATFORM"), QString::fromLatin1(kind.platform));
        if (!kind.gdkBackend.isEmpty())
            environment.insert(QStringLiteral("GDK_BACKEND"), QString::fromLatin1(kind.gdkBackend));
        // foot divides by KWin's virtual output size, -1 mm.
        if (kind.shim && qgetenv("GLYPHER_TEST_COMPOSITOR") == "kwin")
            environment.insert(QStringLiteral("LD_PRELOAD"), qEnvironmentVariable("GLYPHER_OUTPUT_SIZE_SHIM"));
        QVERIFY2(started->Start(kind.program, arguments, environment, kind.linePerRun,
                                [](const QString& shown) {
                                    const QList<QByteArray> windows = SessionTool({QStringLiteral("windows")}).split('\n');
                                    return std::any_of(windows.begin(), windows.end(), [&](const QByteArray& line) {
                                        return line.split('\t').value(10) == shown.toUtf8();
                                    });
                                }),
                 kind.name.constData());
        QTRY_COMPARE_WITH_TIMEOUT(FocusedTitle(), title, DesktopWait);
        receivers_.push_back(std::move(started));
    }
}

QString RemoteDesktopBench::ClipboardSeenByWaylandClients()
{
    return QString::fromUtf8(Run(QStringLiteral("wl-paste"), {QStringLiteral("--no-newline")}).value_or(QByteArray()));
}

void RemoteDesktopBench::NewlineInto(Receiver& receiver)
{
    const qsizetype lines = receiver.Lines().size();
    Focus(receiver.Title());
    QVERIFY(SessionToolDoes({QStringLiteral("key"), QStringLiteral("Return")}));
    QTRY_COMPARE_WITH_TIMEOUT(receiver.Lines().size(), lines + 1, DesktopWait);
}

void RemoteDesktopBench::UserTypesAsBefore(Receiver& receiver)
{
    // The layout is the one the desktop started with, for Wayland and X
    // clients, and the user's keys give what they gave: no Shift or AltGr
    // left down by the typing.
    QCOMPARE(SessionTool({QStringLiteral("layout")}), Layout());
    QCOMPARE(SessionTool({QStringLiteral("layout"), QStringLiteral("--x11")}), Layout());
    const qsizetype lines = receiver.Lines().size();
    QVERIFY(SessionToolDoes({QStringLiteral("key"), QStringLiteral("a"), QStringLiteral("z"), QStringLiteral("e"),
                      QStringLiteral("Return")}));
    QTRY_COMPARE_WITH_TIMEOUT(receiver.Lines().size(), lines + 1, DesktopWait);
    QCOMPARE(receiver.Lines().last(), QByteArray("aze"));
}

bool RemoteDesktopBench::ToolListed()
{
    return SessionTool({QStringLiteral("windows")}).contains(tool_->windowTitle().toUtf8());
}

void RemoteDesktopBench::BringToolBack()
{
    bool listed = false;
    for (int attempt = 0; attempt < 5 && !listed; ++attempt) {
        tool_->hide();
        QTest::qWait(100 * attempt);
        tool_->move(900, 620);
        tool_->showNormal();
        QVERIFY(QTest::qWaitForWindowExposed(tool_.get()));
        listed = QTest::qWaitFor([&] { return ToolListed(); }, 3000);
    }
    QVERIFY2(listed, "the tool's window stays minimised");
}

QList<QByteArray> RemoteDesktopBench::ReceiverNames() const
{
    return {"qt-wayland", "foot", "xwayland-qt", "xterm", "gtk-wayland", "vte"};
}

bool RemoteDesktopBench::HasReceiver(const QByteArray& name) const
{
    return std::any_of(receivers_.begin(), receivers_.end(), [&](const auto& receiver) { return receiver->Name() == name; });
}

Receiver& RemoteDesktopBench::ReceiverNamed(const QByteArray& name)
{
    for (auto& receiver : receivers_)
        if (receiver->Name() == name)
            return *receiver;
    qFatal("no receiver %s", name.constData());
}

void RemoteDesktopBench::Focus(Receiver& receiver)
{
    QVERIFY(receiver.Running());
    if (FocusedTitle() != receiver.Title())
        Focus(receiver.Title());
}

QByteArray RemoteDesktopBench::KeyboardState()
{
    // The layout, for Wayland and X clients.
    return "layout " + SessionTool({QStringLiteral("layout")}) + ", for X clients "
        + SessionTool({QStringLiteral("layout"), QStringLiteral("--x11")});
}

void RemoteDesktopBench::CheckAfterText(Receiver& receiver)
{
    // The pieces pasted on the way are gone: the clipboard holds the result again.
    QCOMPARE(ClipboardSeenByWaylandClients(), clipboardText_);
    QVERIFY(receiver.Running());
}

void RemoteDesktopBench::CheckAfterStop(Receiver&)
{
    QTRY_COMPARE_WITH_TIMEOUT(ClipboardSeenByWaylandClients(), clipboardText_, DesktopWait);
}

void RemoteDesktopBench::Settle() { QVERIFY(typist_->FocusIsOutside({tool_->winId()})); }

void RemoteDesktopBench::WaitTypingUnderWay(const QString&) { QTest::qWait(300); }

QList<FocusMove> RemoteDesktopBench::FocusMoves() const
{
    QList<FocusMove> moves {{"to an X window", QString(20000, QLatin1Char('w')), "qt-wayland", "xterm"}};
    // GNOME lets no program know which Wayland window is active: a move
    // between two is not seen there.
    if (!OnMutter())
        moves.append({"to a native Wayland window", QString(20000, QLatin1Char('w')), "qt-wayland", "foot"});
    return moves;
}

Receiver& RemoteDesktopBench::TakeFocus(const QByteArray& to)
{
    Receiver& receiver = ReceiverNamed(to);
    Focus(receiver.Title());
    return receiver;
}

// Capitals: Shift is down half the time.
QString RemoteDesktopBench::LongText() const { return LongMixedText(); }

} // namespace glypher::shell::test
