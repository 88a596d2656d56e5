// The tool's own selections as the remote-desktop typist pastes through them
// on GNOME: the X selections of an XWayland client on headless mutter, which
// fetches every new clipboard text for a copy of its own. That fetch must
// not be taken for the paste: an offer returns once it is over, and only a
// program reading the text afterwards counts (wl-paste, a Wayland client).
#include <QGuiApplication>
#include <QProcess>
#include <QTest>
#include <atomic>
#include <thread>

#include "platform/remotedesktop/QtSelections.hpp"

using glypher::shell::remotedesktop::QtSelections;
using namespace std::chrono_literals;

namespace {

// Runs wl-paste on a thread of its own: this (GUI) thread must go on serving the text.
QByteArray ReadSelection(bool primary)
{
    QByteArray out;
    std::atomic<bool> done = false;
    std::thread reader([&] {
        QProcess paste;
        QStringList arguments {QStringLiteral("--no-newline")};
        if (primary)
            arguments << QStringLiteral("--primary");
        paste.start(QStringLiteral("wl-paste"), arguments);
        if (paste.waitForFinished(10000))
            out = paste.readAllStandardOutput();
        done = true;
    });
    if (!QTest::qWaitFor([&] { return done.load(); }, 15000))
        qWarning("wl-paste gave no answer");
    reader.join();
    return out;
}

// Calls `work` on a thread of its own while this thread serves Qt's selections.
template<typename Work>
auto OffThread(Work work)
{
    decltype(work()) result {};
    std::atomic<bool> done = false;
    std::thread thread([&] {
        result = work();
        done = true;
    });
    if (!QTest::qWaitFor([&] { return done.load(); }, 20000))
        qWarning("the call did not return");
    thread.join();
    return result;
}

} // namespace

class QtSelectionsTest : public QObject {
    Q_OBJECT

private slots:
    void mutterOwnCopyIsNoPaste()
    {
        QtSelections selections(500ms);
        for (const QString& text : {QStringLiteral("°> Ñoël €"), QStringLiteral("ÆØÅ ✓")}) {
            QVERIFY(OffThread([&] { return selections.Offer(text, 5000ms); }));
            // mutter has had its copy: nothing reads the text now, so nothing counts.
            const long served = selections.Served();
            QVERIFY(!OffThread([&] { return selections.WaitServed(served, 700ms); }));
            // A program pasting it does.
            QCOMPARE(QString::fromUtf8(ReadSelection(true)), text);
            QVERIFY(OffThread([&] { return selections.WaitServed(served, 5000ms); }));
            QCOMPARE(QString::fromUtf8(ReadSelection(false)), text);
        }
    }
};

int main(int argc, char** argv)
{
    // An X client on XWayland, as the tool's windows are on GNOME.
    qputenv("QT_QPA_PLATFORM", "xcb");
    QGuiApplication app(argc, argv);
    QtSelectionsTest test;
    return QTest::qExec(&test, argc, argv);
}
#include "QtSelectionsTest.moc"
