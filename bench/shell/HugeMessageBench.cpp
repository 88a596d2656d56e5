// Pastes a huge text, offered by another X11 client (xclip), into the real
// main window's message box with Ctrl+V, then clicks every button and
// double-clicks the boxes. Prints, for each step, the longest the event loop
// went without turning (a 5 ms probe timer measures the gaps) and how long
// until the window was idle again; then the peak memory of the process.
//   huge-message-bench MEBIBYTES
#include <QApplication>
#include <QClipboard>
#include <QElapsedTimer>
#include <QFile>
#include <QLineEdit>
#include <QProcess>
#include <QPushButton>
#include <QTemporaryDir>
#include <QTest>
#include <QTimer>
#include <algorithm>
#include <cstdio>
#include <functional>
#include <sys/resource.h>

#include "BenchWindow.hpp"

namespace {

double PeakMiB()
{
    rusage usage {};
    getrusage(RUSAGE_SELF, &usage);
    return static_cast<double>(usage.ru_maxrss) / 1024.0;
}

// The longest gap between two ticks of a timer that should tick every 5 ms.
class LatencyProbe {
public:
    LatencyProbe()
    {
        timer_.setInterval(5);
        timer_.setTimerType(Qt::PreciseTimer);
        QObject::connect(&timer_, &QTimer::timeout, [this] {
            worst_ = std::max(worst_, clock_.restart());
        });
    }
    void Reset()
    {
        worst_ = 0;
        clock_.start();
        timer_.start();
    }
    qint64 Worst() const { return std::max(worst_, clock_.elapsed()); }

private:
    QTimer timer_;
    QElapsedTimer clock_;
    qint64 worst_ = 0;
};

} // namespace

int main(int argc, char** argv)
{
    QApplication app(argc, argv);
    if (argc < 2)
        return 2;
    const qsizetype bytes = static_cast<qsizetype>(std::atof(argv[1]) * 1024 * 1024);

    BenchWindow bench;
    if (!bench.Show())
        return 1;
    glypher::shell::MainWindow& window = bench.window;
    QTest::qWait(200);
    const double windowAlone = PeakMiB();

    // A chat log's worth of words, offered by another client.
    QTemporaryDir dir;
    QFile file(dir.filePath(QStringLiteral("huge.txt")));
    if (!file.open(QIODevice::WriteOnly))
        return 1;
    const QByteArray line = "Salut tout le monde, ca va ce soir ? ";
    QByteArray text;
    text.reserve(bytes);
    while (text.size() < bytes)
        text += line;
    text.truncate(bytes);
    file.write(text);
    file.close();
    QProcess offer;
    offer.start(QStringLiteral("xclip"), {"-quiet", "-selection", "clipboard", "-i", file.fileName()});
    if (!offer.waitForStarted(5000))
        return 1;
    QTest::qWait(500);

    auto* text1 = window.findChild<QLineEdit*>(QStringLiteral("Text1"));
    auto* text2 = window.findChild<QLineEdit*>(QStringLiteral("Text2"));
    LatencyProbe probe;
    QString lastNotice;
    // Runs the step from the event loop, then lets the loop run until it has
    // been idle for 300 ms (paints and layouts included), 20 s at most.
    auto step = [&](const char* what, const std::function<void()>& action) {
        QElapsedTimer wall;
        probe.Reset();
        wall.start();
        QTimer::singleShot(0, action);
        qint64 lastBusy = 0;
        QElapsedTimer idle;
        idle.start();
        while (idle.elapsed() < 300 && wall.elapsed() < 20000) {
            QElapsedTimer turn;
            turn.start();
            QCoreApplication::processEvents(QEventLoop::AllEvents, 5);
            if (turn.elapsed() > 20) {
                idle.restart();
                lastBusy = wall.elapsed();
            }
            QTest::qSleep(1);
        }
        const bool newNotice = window.Notice() != lastNotice;
        lastNotice = window.Notice();
        std::printf("%-34s longest event-loop gap %6lld ms, busy for %6lld ms; message %lld, result %lld characters%s%s\n",
                    what, static_cast<long long>(probe.Worst()), static_cast<long long>(lastBusy),
                    static_cast<long long>(text1->text().size()), static_cast<long long>(text2->text().size()),
                    newNotice ? "; notice: " : "", newNotice ? qPrintable(lastNotice) : "");
        std::fflush(stdout);
    };
    auto click = [&](const char* name) {
        return [&window, name] {
            QTest::mouseClick(window.findChild<QPushButton*>(QString::fromLatin1(name)), Qt::LeftButton);
        };
    };

    std::printf("%.1f MiB pasted; window alone %.1f MiB\n", static_cast<double>(bytes) / 1048576.0, windowAlone);
    // What Qt alone takes to fetch the text from the other client.
    step("the clipboard read alone (Qt)", [&] {
        QElapsedTimer read;
        read.start();
        const qsizetype length = QGuiApplication::clipboard()->text().size();
        std::printf("(%lld characters read in %lld ms)\n", static_cast<long long>(length),
                    static_cast<long long>(read.elapsed()));
    });
    step("Ctrl+V into the message box", [&] {
        text1->setFocus();
        QTest::keyClick(text1, Qt::Key_V, Qt::ControlModifier);
    });
    step("a letter typed at its end", [&] {
        text1->end(false);
        QTest::keyClick(text1, Qt::Key_Z);
    });
    step("\"Ajouter smileys\"", click("Command1"));
    step("\"Ajouter vagues\"", click("Command3"));
    step("\"Ajouter dessins\"", click("Command4"));
    step("\"TrANsLaTE\"", click("Command6"));
    step("\"Tr@n$£4t€\"", click("Command7"));
    step("the picture button (result reused)", click("Command2"));
    step("\"Injecter\"", click("Command5"));
    step("double click on the result box", [&] { QTest::mouseDClick(text2, Qt::LeftButton); });
    step("double click on the message box", [&] { QTest::mouseDClick(text1, Qt::LeftButton); });
    std::printf("peak memory (max RSS): %.1f MiB, the window alone and %.1f times the text\n", PeakMiB(),
                (PeakMiB() - windowAlone) / (static_cast<double>(bytes) / 1048576.0));
    offer.kill();
    offer.waitForFinished(5000);
    return 0;
}
