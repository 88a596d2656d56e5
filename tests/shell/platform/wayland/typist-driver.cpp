// Types with the real Wayland typist, outside any test framework: the text
// read from stdin (UTF-8, one trailing newline removed) is typed, then Enter
// unless --no-enter is given, into the window that has the focus. Prints the
// typing report ("problem typed queued seconds") and ends. Used by the tests
// that kill a typing process and by bench/wayland.
#include <QCoreApplication>
#include <QGuiApplication>
#include <QTextStream>
#include <QTimer>
#include <chrono>
#include <cstdio>
#include <memory>

#include "platform/wayland/ToplevelWatch.hpp"
#include "platform/wayland/WaylandKeystrokeSynthesizer.hpp"

using glypher::shell::TypingAvailability;
using glypher::shell::TypingEnd;
using glypher::shell::TypingReport;
using namespace glypher::shell::wayland;

int main(int argc, char** argv)
{
    // No window of its own: any Qt platform will do, the typist talks to the compositor.
    if (qEnvironmentVariableIsEmpty("QT_QPA_PLATFORM"))
        qputenv("QT_QPA_PLATFORM", "offscreen");
    QGuiApplication app(argc, argv);
    const bool enter = !app.arguments().contains(QStringLiteral("--no-enter"));
    QTextStream in(stdin);
    in.setEncoding(QStringConverter::Utf8);
    QString text = in.readAll();
    if (text.endsWith(QLatin1Char('\n')))
        text.chop(1);

    // --pace KEYS_PER_SECOND [BURST]: another pace than the typist's own.
    WaylandKeystrokeOptions options;
    const QStringList arguments = app.arguments();
    if (const qsizetype at = arguments.indexOf(QStringLiteral("--pace")); at >= 0 && at + 1 < arguments.size()) {
        options.keysPerSecond = arguments.at(at + 1).toDouble();
        if (at + 2 < arguments.size() && !arguments.at(at + 2).startsWith(QLatin1Char('-')))
            options.burstKeys = arguments.at(at + 2).toInt();
    }
    auto watch = std::make_shared<ToplevelWatch>();
    WaylandKeystrokeSynthesizer typist(watch, options);
    if (typist.Availability() != TypingAvailability::Available) {
        std::printf("unavailable\n");
        return 3;
    }
    const auto start = std::chrono::steady_clock::now();
    typist.SetIdleHandler([&](const TypingReport& report) {
        const std::chrono::duration<double> seconds = std::chrono::steady_clock::now() - start;
        std::printf("%d %lld %lld %.6f\n", static_cast<int>(report.problem), report.typedCharacters,
                    report.queuedCharacters, seconds.count());
        std::fflush(stdout);
        app.quit();
    });
    if (!typist.TypeText(text))
        return 4;
    if (enter)
        typist.PressEnter();
    return app.exec();
}
