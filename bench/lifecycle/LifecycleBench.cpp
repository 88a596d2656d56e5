// Start and end figures of the tool, printed as Markdown:
//   lifecycle-bench KEEPER [RUNS]
// on X11, or on a Wayland desktop, where the window platform is picked as the
// tool picks it (unless QT_QPA_PLATFORM says otherwise). The tool's other
// helper programs are found beside KEEPER, as the tool finds them.
// Each run starts two fresh processes of this program, in turn: a bare Qt
// window of the splash's size, and the tool started the way glypher starts
// (splash, main window after the tick, close with animation and keeper).
// Times are from just before the process is spawned (CLOCK_MONOTONIC).
#include <QApplication>
#include <QFileInfo>
#include <QPainter>
#include <QTimer>
#include <algorithm>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <ctime>
#include <map>
#include <fcntl.h>
#include <spawn.h>
#include <string>
#include <sys/resource.h>
#include <sys/wait.h>
#include <unistd.h>
#include <vector>

#include "artwork/Artwork.hpp"
#include "glypher/Random.hpp"
#include "closing/ClosingSequence.hpp"
#include "platform/Desktop.hpp"
#include "platform/helpers/ClipboardKeeperClient.hpp"
#include "windows/MainWindow.hpp"
#include "windows/SplashWindow.hpp"

extern char** environ;

namespace {

// CLOCK_MONOTONIC is shared by the processes of one system, so a child can subtract a start time
// that its parent read.
long long NowNs()
{
    timespec now {};
    clock_gettime(CLOCK_MONOTONIC, &now);
    return static_cast<long long>(now.tv_sec) * 1000000000LL + now.tv_nsec;
}

// Set in main from the child's argument, before Child runs. In the parent it stays 0 and is not
// used.
long long g_start = 0;

// Writes the "key value" line that RunChild parses, so a key must have no spaces and at most 63
// characters. The flush matters because stdout is a pipe here, hence fully buffered, and
// BareWindow ends with _exit, which does not write out stdio buffers.
void Report(const char* key, double value) { std::printf("%s %.2f\n", key, value); std::fflush(stdout); }
double SinceStartMs() { return static_cast<double>(NowNs() - g_start) / 1e6; }
// One line of /proc/self/status ("VmRSS:", "RssAnon:", ...), in MiB.
double StatusMiB(const char* field)
{
    FILE* status = std::fopen("/proc/self/status", "r");
    if (status == nullptr)
        return 0;
    char line[256];
    double kib = 0;
    const std::size_t length = std::strlen(field);
    while (std::fgets(line, sizeof line, status) != nullptr)
        if (std::strncmp(line, field, length) == 0) {
            // atof skips the blanks after the colon and stops at the unit: a line "VmRSS:   51200
            // kB" gives 51200, returned as 50 MiB. A field that is not found leaves 0.
            kib = std::atof(line + length);
            break;
        }
    std::fclose(status);
    return kib / 1024.0;
}
// A stage of the start: its time from start and the memory resident then,
// in all and split into the heap and stacks (anonymous) and mapped files
// (libraries, font caches).
void Mark(const std::string& stage)
{
    // The time goes out first, so that reading /proc three times below does not count in this
    // stage's own figure. It does count in the stages after it.
    Report(("at-" + stage).c_str(), SinceStartMs());
    Report(("rss-" + stage).c_str(), StatusMiB("VmRSS:"));
    Report(("anon-" + stage).c_str(), StatusMiB("RssAnon:"));
    Report(("file-" + stage).c_str(), StatusMiB("RssFile:"));
}
double PeakRssMiB()
{
    rusage usage {};
    getrusage(RUSAGE_SELF, &usage);
    // Linux gives ru_maxrss in KiB.
    return static_cast<double>(usage.ru_maxrss) / 1024.0;
}

// The yardstick: one fill, or with `withText` also one line in the default
// font, which loads Qt's font database as any window with text does.
class BareWindow final : public QWidget {
public:
    explicit BareWindow(bool withText)
        : QWidget(nullptr, Qt::SplashScreen | Qt::FramelessWindowHint)
        , withText_(withText)
    {
        setFixedSize(306, 132);
    }

protected:
    void paintEvent(QPaintEvent*) override
    {
        QPainter painter(this);
        painter.fillRect(rect(), Qt::darkMagenta);
        if (withText_)
            painter.drawText(rect(), Qt::AlignCenter, QStringLiteral("Salut"));
        painter.end();
        // Taken once the drawing is finished but still inside the paint event, so the figure
        // covers the drawing itself and not the later hand-over of the picture to the window
        // system.
        Report("first-paint", SinceStartMs());
        Mark("paint");
        Report("peak-rss-mib", PeakRssMiB());
        std::fflush(stdout);
        // Ends the process without destructors or exit handlers, so no teardown follows the last
        // figure.
        _exit(0);
    }

private:
    bool withText_;
};

// Paint of the main window seen from outside it.
class FirstPaintWatch final : public QObject {
public:
    bool eventFilter(QObject*, QEvent* event) override
    {
        // A filter sees the event before the window does, so this marks the beginning of the first
        // paint, whereas BareWindow reports after its drawing. Later paints are ignored through
        // `seen`.
        if (event->type() == QEvent::Paint && !seen) {
            seen = true;
            Report("main-window-paint", SinceStartMs());
            Mark("form1-paint");
        }
        // False lets the event go on to the window, which would otherwise not paint.
        return false;
    }
    bool seen = false;
};

int Child(const std::string& mode, const char* keeper)
{
    if (glypher::shell::PrepareDesktop() != glypher::shell::DesktopProblem::NoProblem)
        return 1;
    int argc = 1;
    char name[] = "lifecycle-bench";
    char* argv[] = {name, nullptr};
    QApplication app(argc, argv);
    Mark("app");
    if (mode == "bare" || mode == "text") {
        BareWindow window(mode == "text");
        window.show();
        return QApplication::exec();
    }
    using namespace glypher::shell;
    // The services the tool itself gets on this desktop.
    const std::unique_ptr<Desktop> desktop
        = OpenDesktop(DesktopOptions {QFileInfo(QString::fromLocal8Bit(keeper)).absolutePath()});
    Mark("desktop");
    Clipboard& clipboard = desktop->TheClipboard();
    glypher::PseudoRandom random;
    long long closeStarted = 0;
    ClosingSequence closing(ClosingServices {clipboard, desktop->Keystrokes(), desktop->Windows()}, [&](int) {
        Report("close-to-end", static_cast<double>(NowNs() - closeStarted) / 1e6);
        Report("passes", static_cast<double>(closing.LastPasses().heightPasses + closing.LastPasses().widthPasses));
        Report("kept", closing.LastKeep() == KeepOutcome::Kept ? 1.0 : 0.0);
        Mark("end");
        Report("peak-rss-mib", PeakRssMiB());
        EndProcessAtOnce(0);
    });
    closing.SetAnimationBudget(ClosingAnimationBudget);
    std::unique_ptr<MainWindow> form1;
    FirstPaintWatch watch;
    // As glypher does: Form1 built hidden while the splash shows, shown at the tick.
    auto createForm1 = [&] {
        if (form1)
            return;
        QApplication::setWindowIcon(artwork::WindowIcon());
        form1 = std::make_unique<MainWindow>(
            MainWindowServices {clipboard, desktop->Launcher(), desktop->Keystrokes(), desktop->Windows(), random});
        form1->installEventFilter(&watch);
        form1->SetUnloadHandler([&](MainWindow& w) {
            closeStarted = NowNs();
            closing.Run(w);
        });
        form1->winId();
        Mark("form1-built");
    };
    QImage splashPicture = artwork::SplashPicture();
    Mark("splash-picture");
    auto* form2 = new SplashWindow(std::move(splashPicture), desktop->Windows(), [&] {
        Report("timer-tick", SinceStartMs());
        createForm1();
        form1->show();
        form1->activateWindow();
        // Close once it has been on screen a moment, with a result on the clipboard.
        QTimer::singleShot(400, form1.get(), [&] {
            clipboard.SetText(QStringLiteral("><((((°> bench <°))))><"));
            form1->close();
        });
    });
    QObject::connect(form2, &SplashWindow::FirstPainted, form2, [&] { QTimer::singleShot(0, form2, createForm1); });
    Report("splash-created", SinceStartMs());
    Mark("splash-created");
    QObject::connect(form2, &SplashWindow::FirstPainted, [] {
        Report("splash-paint", SinceStartMs());
        Mark("splash-paint");
    });
    form2->show();
    return QApplication::exec();
}

std::map<std::string, double> RunChild(const char* self, const char* mode, const char* keeper)
{
    int out[2];
    if (pipe2(out, O_CLOEXEC) != 0)
        std::exit(1);
    posix_spawn_file_actions_t actions;
    posix_spawn_file_actions_init(&actions);
    posix_spawn_file_actions_adddup2(&actions, out[1], STDOUT_FILENO);
    posix_spawn_file_actions_addclose(&actions, out[0]);
    std::string start = std::to_string(NowNs());
    std::string modeArg = mode;
    std::string keeperArg = keeper;
    std::string selfArg = self;
    std::string childFlag = "--child";
    char* argv[] = {selfArg.data(), childFlag.data(), modeArg.data(), start.data(), keeperArg.data(), nullptr};
    pid_t pid = 0;
    if (posix_spawn(&pid, self, &actions, nullptr, argv, environ) != 0)
        std::exit(1);
    posix_spawn_file_actions_destroy(&actions);
    close(out[1]);
    std::string text;
    char buffer[4096];
    ssize_t got = 0;
    while ((got = read(out[0], buffer, sizeof buffer)) > 0)
        text.append(buffer, static_cast<std::size_t>(got));
    close(out[0]);
    int status = 0;
    waitpid(pid, &status, 0);
    std::map<std::string, double> figures;
    char key[64];
    double value = 0;
    const char* cursor = text.c_str();
    int consumed = 0;
    while (std::sscanf(cursor, "%63s %lf%n", key, &value, &consumed) == 2) {
        figures[key] = value;
        cursor += consumed;
    }
    return figures;
}

// Takes a copy because it sorts. With an even count it returns the upper of the two middle values:
// for 10 runs, index 5, the sixth smallest. An empty list gives 0, which the callers avoid
// printing by testing first.
double Median(std::vector<double> values)
{
    if (values.empty())
        return 0;
    std::sort(values.begin(), values.end());
    return values[values.size() / 2];
}

} // namespace

int main(int argc, char** argv)
{
    if (argc >= 5 && std::string(argv[1]) == "--child") {
        g_start = std::atoll(argv[3]);
        return Child(argv[2], argv[4]);
    }
    if (argc < 2) {
        std::fprintf(stderr, "usage: lifecycle-bench KEEPER [RUNS]\n");
        return 2;
    }
    const int runs = argc > 2 ? std::max(1, std::atoi(argv[2])) : 10;
    std::map<std::string, std::vector<double>> bare;
    std::map<std::string, std::vector<double>> text;
    std::map<std::string, std::vector<double>> tool;
    for (int run = 0; run < runs; ++run) {
        // A pause before each start lets the window manager settle after the last one.
        usleep(300000);
        for (auto& [key, value] : RunChild("/proc/self/exe", "bare", argv[1]))
            bare[key].push_back(value);
        usleep(300000);
        for (auto& [key, value] : RunChild("/proc/self/exe", "text", argv[1]))
            text[key].push_back(value);
        usleep(300000);
        for (auto& [key, value] : RunChild("/proc/self/exe", "tool", argv[1]))
            tool[key].push_back(value);
    }
    // The hand-over alone: spawn, text through the pipe, keeper owns CLIPBOARD.
    // Each new keeper takes the clipboard from the one before, which then ends.
    std::vector<double> handOver;
    for (int run = 0; run < runs; ++run) {
        const long long started = NowNs();
        if (glypher::shell::StartClipboardKeeper(argv[1], "><((((°> bench <°))))><", std::chrono::milliseconds(500)))
            handOver.push_back(static_cast<double>(NowNs() - started) / 1e6);
    }
    auto row = [](const char* what, const std::vector<double>& values, const char* unit) {
        if (values.empty()) {
            std::printf("| %s | (none) | | |\n", what);
            return;
        }
        std::printf("| %s | %.1f %s | %.1f | %.1f |\n", what, Median(values), unit,
                    *std::min_element(values.begin(), values.end()), *std::max_element(values.begin(), values.end()));
    };
    std::printf("%d runs of each, alternating.\n\n| Figure | Median | Min | Max |\n|---|---|---|---|\n", runs);
    row("Bare Qt window 306x132: start to first paint", bare["first-paint"], "ms");
    row("The same with one line of text: start to first paint", text["first-paint"], "ms");
    row("Tool: start to splash first paint", tool["splash-paint"], "ms");
    row("Tool: start to splash created (its timer starts)", tool["splash-created"], "ms");
    row("Tool: start to splash timer tick", tool["timer-tick"], "ms");
    row("Tool: start to main window first paint", tool["main-window-paint"], "ms");
    std::vector<double> tickAfterCreation;
    std::vector<double> paintAfterCreation;
    for (std::size_t i = 0; i < tool["splash-created"].size() && i < tool["timer-tick"].size(); ++i) {
        tickAfterCreation.push_back(tool["timer-tick"][i] - tool["splash-created"][i]);
        if (i < tool["main-window-paint"].size())
            paintAfterCreation.push_back(tool["main-window-paint"][i] - tool["splash-created"][i]);
    }
    row("Tool: splash created to timer tick", tickAfterCreation, "ms");
    row("Tool: splash created to main window first paint", paintAfterCreation, "ms");
    row("Tool: close request to end (animation + keeper)", tool["close-to-end"], "ms");
    row("Keeper alone: start to owning CLIPBOARD", handOver, "ms");
    row("Tool: animation passes (height + width)", tool["passes"], "");
    row("Tool: clipboard handed to the keeper (1 = yes)", tool["kept"], "");
    row("Bare window: peak RSS", bare["peak-rss-mib"], "MiB");
    row("Bare window with one line of text: peak RSS", text["peak-rss-mib"], "MiB");
    row("Tool: peak RSS at the end", tool["peak-rss-mib"], "MiB");
    const auto ratio = [](const char* what, const std::vector<double>& measured, const std::vector<double>& yardstick) {
        if (!measured.empty() && !yardstick.empty())
            std::printf("\n%s: %.2fx  ", what, Median(measured) / Median(yardstick));
    };
    std::printf("\n");
    ratio("Splash first paint / bare window first paint", tool["splash-paint"], bare["first-paint"]);
    ratio("Tool peak RSS / bare window peak RSS", tool["peak-rss-mib"], bare["peak-rss-mib"]);
    ratio("Tool peak RSS / bare window with text peak RSS", tool["peak-rss-mib"], text["peak-rss-mib"]);

    // Where the time and the memory go: medians at each stage of the start.
    std::printf("\n\n| Stage | From start | Resident | of it heap and stacks | of it mapped files |\n"
                "|---|---|---|---|---|\n");
    const auto stage = [](const char* what, std::map<std::string, std::vector<double>>& figures, const char* key) {
        const std::string name = key;
        if (figures["at-" + name].empty())
            return;
        std::printf("| %s | %.1f ms | %.2f MiB | %.2f MiB | %.2f MiB |\n", what, Median(figures["at-" + name]),
                    Median(figures["rss-" + name]), Median(figures["anon-" + name]), Median(figures["file-" + name]));
    };
    stage("Bare window: QApplication made", bare, "app");
    stage("Bare window: first paint", bare, "paint");
    stage("Bare window with text: first paint", text, "paint");
    stage("Tool: QApplication made", tool, "app");
    stage("Tool: desktop services made (OpenDesktop)", tool, "desktop");
    stage("Tool: splash picture loaded", tool, "splash-picture");
    stage("Tool: splash window made", tool, "splash-created");
    stage("Tool: splash first paint", tool, "splash-paint");
    stage("Tool: main window built, hidden (fonts, icon, pointers)", tool, "form1-built");
    stage("Tool: main window first paint", tool, "form1-paint");
    stage("Tool: end (after closing animation and keeper)", tool, "end");
    return 0;
}
