// glypher: the desktop tool. Shows the splash picture, which opens the main
// window after 1.5 s; closing the main window shrinks it away and ends the
// process, leaving the last result on the clipboard. Its only arguments are
// --help, --version and Qt's own options. It speaks the user's language.
// The composition root: the desktop seam hands out the services, the
// windows get them.
#include <QApplication>
#include <QDir>
#include <QTimer>
#include <cstdio>
#include <memory>
#include <string>
#include <vector>

#include "app/CommandLine.hpp"
#include "artwork/Artwork.hpp"
#include "closing/ClosingSequence.hpp"
#include "glypher/Random.hpp"
#include "language/UserLanguage.hpp"
#include "platform/Desktop.hpp"
#include "windows/MainWindow.hpp"
#include "windows/Messages.hpp"
#include "windows/SplashWindow.hpp"

int main(int argc, char** argv)
{
    using namespace glypher::shell;

    CommandLine commandLine;
    commandLine.AnswerHelpOrVersion(argc, argv);
    const UserLanguage language = UserLanguageOfProcess();

    if (const DesktopProblem problem = PrepareDesktop(); problem != DesktopProblem::NoProblem) {
        // In the user's language too: a core application needs no display.
        QCoreApplication core(argc, argv);
        InstallTranslations(core, language);
        std::fprintf(stderr, "%s\n", DescribeDesktop(problem).toLocal8Bit().constData());
        return 1;
    }

    std::vector<std::string> qtArguments = QtCommandLine(argc, argv);
    std::vector<char*> qtArgv;
    for (std::string& argument : qtArguments)
        qtArgv.push_back(argument.data());
    qtArgv.push_back(nullptr);
    int qtArgc = static_cast<int>(qtArguments.size());
    QApplication app(qtArgc, qtArgv.data());
    QApplication::setApplicationName(QStringLiteral("glypher"));
    QApplication::setApplicationVersion(QStringLiteral(GLYPHER_VERSION));
    InstallTranslations(app, language);
    commandLine.RefuseTheRest(app);
    QApplication::setApplicationDisplayName(QStringLiteral("Gl¥Ph€R"));
    QGuiApplication::setDesktopFileName(QStringLiteral(GLYPHER_DESKTOP_ID));

    // The helper programs are found beside the program, the same way in the
    // build tree and once installed.
    const std::unique_ptr<Desktop> desktop = OpenDesktop(
        DesktopOptions {QDir(QCoreApplication::applicationDirPath()).filePath(QStringLiteral(GLYPHER_HELPERS_FROM_BINDIR))});
    glypher::PseudoRandom random;

    ClosingSequence closing(ClosingServices {desktop->TheClipboard(), desktop->Keystrokes(), desktop->Windows()});
    closing.SetAnimationBudget(ClosingAnimationBudget);

    std::unique_ptr<MainWindow> form1;
    auto createForm1 = [&] {
        if (form1)
            return;
        // Only from here: a window created with an icon sends every size of
        // it to the X server, which the splash has no use for.
        QApplication::setWindowIcon(artwork::WindowIcon());
        form1 = std::make_unique<MainWindow>(MainWindowServices {desktop->TheClipboard(), desktop->Launcher(),
                                                                 desktop->Keystrokes(), desktop->Windows(), random});
        form1->SetUnloadHandler([&closing](MainWindow& window) { closing.Run(window); });
        // Its native window too, so that showing it is all that is left.
        form1->winId();
        // Destroyed by another program, it never gets a close request: the
        // tool must end all the same, as a close ends it.
        desktop->Windows().WhenDestroyedByOthers(*form1, [&closing] { closing.RunWithoutWindow(); });
    };
    // Owned by itself: it deletes itself when its timer has opened Form1.
    auto* form2 = new SplashWindow(artwork::SplashPicture(), desktop->Windows(), [&] {
        createForm1();
        form1->show();
        form1->activateWindow();
    });
    // Form1 is built, hidden, while the splash is on screen, so that the tick
    // shows it at once instead of building it first.
    QObject::connect(form2, &SplashWindow::FirstPainted, form2, [&] { QTimer::singleShot(0, form2, createForm1); });
    form2->show();
    return QApplication::exec();
}
