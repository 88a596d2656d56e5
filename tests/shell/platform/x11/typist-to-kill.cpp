// A typist for the tests to kill: types its second argument (UTF-8), slowly,
// into the focused window with the real synthesizer, guarded by the program
// named by its first argument, and then idles until it is killed.
#include <QCoreApplication>

#include "platform/x11/X11KeystrokeSynthesizer.hpp"

int main(int argc, char** argv)
{
    QCoreApplication app(argc, argv);
    if (argc < 3)
        return 2;
    glypher::shell::X11KeystrokeOptions options;
    options.guardProgram = QString::fromLocal8Bit(argv[1]);
    options.keyDelay = std::chrono::milliseconds(3);
    glypher::shell::X11KeystrokeSynthesizer typist(options);
    typist.TypeText(QString::fromUtf8(argv[2]));
    typist.PressEnter();
    return QCoreApplication::exec();
}
