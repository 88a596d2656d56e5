// Types with a real typist, outside any test framework, into the window that
// has the focus: the text read from stdin (UTF-8, one trailing newline
// removed), then Enter unless --no-enter is given. Prints one report per
// text, "service problem typed queued seconds", and ends once the typist
// is idle (exit status 1 if a report tells a problem). Used by the tests that
// kill a typing process and by the typing benchmarks.
//   typist-driver --backend x11|wayland|remotedesktop [options]
// Every back-end:
//   --guard PROGRAM  the keyboard guard (the remote-desktop typist has the tool's by default)
//   --repeat N       N texts, one report each
//   --stay           stays after the last report, until killed
// x11:           --delay-us N   (between key events)
// wayland:       --pace KEYS_PER_SECOND [BURST]
// remotedesktop: --mutter (mutter's own service instead of the portal),
//                --keysyms (every character as a keysym: the benchmarks' yardstick),
//                --window-list (prints only whether KWin shows this program its
//                window list, "window list" or "no window list": no desktop file
//                grants it one)
#include <QCoreApplication>
#include <QGuiApplication>
#include <QTextStream>
#include <QTimer>
#include <chrono>
#include <cstdio>
#include <algorithm>
#include <functional>
#include <memory>

#include "platform/remotedesktop/KWinActiveWindow.hpp"
#include "platform/remotedesktop/RemoteDesktopKeystrokeSynthesizer.hpp"
#include "platform/wayland/ToplevelWatch.hpp"
#include "platform/wayland/WaylandKeystrokeSynthesizer.hpp"
#include "platform/x11/X11KeystrokeSynthesizer.hpp"

using namespace glypher::shell;

namespace {

QString Option(const QStringList& arguments, const QString& name, const QString& otherwise = {})
{
    const qsizetype at = arguments.indexOf(name);
    return at >= 0 && at + 1 < arguments.size() ? arguments.at(at + 1) : otherwise;
}

std::unique_ptr<KeystrokeSynthesizer> X11Typist(const QStringList& arguments)
{
    X11KeystrokeOptions options;
    if (arguments.contains(QStringLiteral("--delay-us")))
        options.keyDelay = std::chrono::microseconds(Option(arguments, QStringLiteral("--delay-us")).toLongLong());
    if (arguments.contains(QStringLiteral("--guard")))
        options.guardProgram = Option(arguments, QStringLiteral("--guard"));
    return std::make_unique<X11KeystrokeSynthesizer>(options);
}

std::unique_ptr<KeystrokeSynthesizer> WaylandTypist(const QStringList& arguments)
{
    wayland::WaylandKeystrokeOptions options;
    if (const qsizetype at = arguments.indexOf(QStringLiteral("--pace")); at >= 0 && at + 1 < arguments.size()) {
        options.keysPerSecond = arguments.at(at + 1).toDouble();
        if (at + 2 < arguments.size() && !arguments.at(at + 2).startsWith(QLatin1Char('-')))
            options.burstKeys = arguments.at(at + 2).toInt();
    }
    return std::make_unique<wayland::WaylandKeystrokeSynthesizer>(std::make_shared<wayland::ToplevelWatch>(), options);
}

std::unique_ptr<remotedesktop::RemoteDesktopKeystrokeSynthesizer> RemoteDesktopTypist(const QStringList& arguments)
{
    remotedesktop::RemoteDesktopOptions options;
    options.guardProgram = Option(arguments, QStringLiteral("--guard"), QStringLiteral(GLYPHER_PORTAL_GUARD)); // as the tool has it
    if (arguments.contains(QStringLiteral("--mutter")))
        options.service = remotedesktop::KeyboardService::Mutter;
    options.keysymsOnly = arguments.contains(QStringLiteral("--keysyms"));
    return std::make_unique<remotedesktop::RemoteDesktopKeystrokeSynthesizer>(options);
}

} // namespace

int main(int argc, char** argv)
{
    QStringList arguments;
    for (int i = 0; i < argc; ++i)
        arguments << QString::fromLocal8Bit(argv[i]);
    const QString backend = Option(arguments, QStringLiteral("--backend"));
    // The remote-desktop typist's pasted pieces are served by this process:
    // through XWayland, as the tool does. The others need no window: any Qt
    // platform will do.
    if (qEnvironmentVariableIsEmpty("QT_QPA_PLATFORM"))
        qputenv("QT_QPA_PLATFORM", backend == QLatin1String("remotedesktop") ? "xcb" : "offscreen");
    // The X11 typist has its own connection: no Qt platform at all.
    const std::unique_ptr<QCoreApplication> application = backend == QLatin1String("x11")
        ? std::make_unique<QCoreApplication>(argc, argv)
        : std::make_unique<QGuiApplication>(argc, argv);
    QCoreApplication& app = *application;

    std::unique_ptr<KeystrokeSynthesizer> typist;
    std::function<std::string()> service = [&] { return backend.toStdString(); };
    if (backend == QLatin1String("x11")) {
        typist = X11Typist(arguments);
    } else if (backend == QLatin1String("wayland")) {
        typist = WaylandTypist(arguments);
    } else if (backend == QLatin1String("remotedesktop")) {
        if (arguments.contains(QStringLiteral("--window-list"))) {
            const bool shown = remotedesktop::KWinActiveWindow::Open(std::chrono::milliseconds(5000)) != nullptr;
            std::printf("%s\n", shown ? "window list" : "no window list");
            return 0;
        }
        auto remote = RemoteDesktopTypist(arguments);
        service = [typist = remote.get()] { return typist->ServiceName().empty() ? std::string("-") : typist->ServiceName(); };
        typist = std::move(remote);
    } else {
        std::fprintf(stderr, "typist-driver --backend x11|wayland|remotedesktop [options]\n");
        return 2;
    }
    // The remote-desktop typist opens its session on its first text: it
    // answers for its desktop then.
    if (backend != QLatin1String("remotedesktop") && typist->Availability() != TypingAvailability::Available) {
        std::printf("unavailable %d\n", static_cast<int>(typist->Availability()));
        return 3;
    }

    QTextStream in(stdin);
    in.setEncoding(QStringConverter::Utf8);
    QString text = in.readAll();
    if (text.endsWith(QLatin1Char('\n')))
        text.chop(1);
    const bool enter = !arguments.contains(QStringLiteral("--no-enter"));
    const bool stay = arguments.contains(QStringLiteral("--stay"));
    int left = std::max(1, Option(arguments, QStringLiteral("--repeat"), QStringLiteral("1")).toInt());
    int status = 0;

    auto start = std::chrono::steady_clock::now();
    std::function<void()> next = [&] {
        start = std::chrono::steady_clock::now();
        if (!typist->TypeText(text)) {
            std::printf("refused\n");
            app.exit(4);
            return;
        }
        if (enter)
            typist->PressEnter();
    };
    typist->SetIdleHandler([&](const TypingReport& report) {
        const std::chrono::duration<double> seconds = std::chrono::steady_clock::now() - start;
        std::printf("%s %d %lld %lld %.6f\n", service().c_str(), static_cast<int>(report.problem), report.typedCharacters,
                    report.queuedCharacters, seconds.count());
        std::fflush(stdout);
        if (report.problem != TypingEnd::Completed)
            status = 1;
        if (--left > 0)
            QTimer::singleShot(300, &app, next);
        else if (!stay)
            app.exit(status);
    });
    QTimer::singleShot(0, &app, next);
    return app.exec();
}
