// Types " " + the UTF-8 text read from stdin, then Enter, into the focused
// window with the X11 synthesizer, and exits once the keys are out; for the
// injection benchmark.  injection-typist [--delay-us N]
#include <QCoreApplication>
#include <QFile>
#include <cstdio>
#include <cstring>
#include <string>

#include "platform/x11/X11KeystrokeSynthesizer.hpp"

int main(int argc, char** argv)
{
    QCoreApplication app(argc, argv);
    glypher::shell::X11KeystrokeOptions options;
    for (int i = 1; i + 1 < argc; ++i)
        if (std::strcmp(argv[i], "--delay-us") == 0)
            options.keyDelay = std::chrono::microseconds(std::stoll(argv[i + 1]));
    QFile input;
    if (!input.open(stdin, QIODevice::ReadOnly))
        return 2;
    const QString text = QString::fromUtf8(input.readAll());
    glypher::shell::X11KeystrokeSynthesizer synthesizer(options);
    if (synthesizer.Availability() != glypher::shell::TypingAvailability::Available) {
        std::fprintf(stderr, "cannot type here (problem %d)\n", static_cast<int>(synthesizer.Availability()));
        return 3;
    }
    int status = 0;
    synthesizer.SetIdleHandler([&](const glypher::shell::TypingReport& report) {
        if (report.problem != glypher::shell::TypingEnd::Completed) {
            std::fprintf(stderr, "typing failed (problem %d, %lld of %lld characters)\n",
                         static_cast<int>(report.problem), report.typedCharacters, report.queuedCharacters);
            status = 1;
        }
        app.quit();
    });
    if (!synthesizer.TypeText(QStringLiteral(" ") + text) || !synthesizer.PressEnter())
        return 4;
    app.exec();
    return status;
}
