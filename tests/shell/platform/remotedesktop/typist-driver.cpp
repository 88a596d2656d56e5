// Types with the remote-desktop typist, outside any test framework: the text
// read from stdin (UTF-8, one trailing newline removed) is typed, then Enter
// unless --no-enter is given, into the window that has the focus. Prints the
// service and the typing report ("service problem typed queued seconds") and
// ends once the clipboard is back. Options: --mutter (mutter's own service
// instead of the portal), --keysyms (every character as a keysym: the
// benchmarks' yardstick), --repeat N (N texts, one report each).
// --window-list: prints only whether KWin shows this program its window list
// ("window list" or "no window list"): no desktop file grants it one.
// Used by the tests that kill a typing process and by bench/remotedesktop.
#include <QGuiApplication>
#include <QTextStream>
#include <QTimer>
#include <chrono>
#include <cstdio>

#include "platform/remotedesktop/KWinActiveWindow.hpp"
#include "platform/remotedesktop/RemoteDesktopKeystrokeSynthesizer.hpp"

using glypher::shell::TypingReport;
using namespace glypher::shell::remotedesktop;

int main(int argc, char** argv)
{
    // The pasted pieces are served by this process: through XWayland, as the tool does.
    if (qEnvironmentVariableIsEmpty("QT_QPA_PLATFORM"))
        qputenv("QT_QPA_PLATFORM", "xcb");
    QGuiApplication app(argc, argv);
    const QStringList arguments = app.arguments();
    if (arguments.contains(QStringLiteral("--window-list"))) {
        const bool shown = KWinActiveWindow::Open(std::chrono::milliseconds(5000)) != nullptr;
        std::printf("%s\n", shown ? "window list" : "no window list");
        return 0;
    }
    const bool enter = !arguments.contains(QStringLiteral("--no-enter"));
    RemoteDesktopOptions options;
    options.guardProgram = QStringLiteral(GLYPHER_PORTAL_GUARD); // as the tool has it
    if (arguments.contains(QStringLiteral("--mutter")))
        options.service = KeyboardService::Mutter;
    options.keysymsOnly = arguments.contains(QStringLiteral("--keysyms"));
    int repeat = 1;
    if (const qsizetype at = arguments.indexOf(QStringLiteral("--repeat")); at > 0 && at + 1 < arguments.size())
        repeat = arguments.at(at + 1).toInt();

    QTextStream in(stdin);
    in.setEncoding(QStringConverter::Utf8);
    QString text = in.readAll();
    if (text.endsWith(QLatin1Char('\n')))
        text.chop(1);

    RemoteDesktopKeystrokeSynthesizer typist(options);
    auto start = std::chrono::steady_clock::now();
    int left = repeat;
    std::function<void()> next = [&] {
        start = std::chrono::steady_clock::now();
        if (!typist.TypeText(text)) {
            std::printf("refused\n");
            app.exit(4);
            return;
        }
        if (enter)
            typist.PressEnter();
    };
    typist.SetIdleHandler([&](const TypingReport& report) {
        const std::chrono::duration<double> seconds = std::chrono::steady_clock::now() - start;
        std::printf("%s %d %lld %lld %.6f\n", typist.ServiceName().empty() ? "-" : typist.ServiceName().c_str(),
                    static_cast<int>(report.problem), report.typedCharacters, report.queuedCharacters, seconds.count());
        std::fflush(stdout);
        if (--left > 0)
            QTimer::singleShot(300, &app, next);
        else
            app.quit();
    });
    QTimer::singleShot(0, &app, next);
    return app.exec();
}
