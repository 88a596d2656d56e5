// glypher: the desktop tool. Shows the splash picture, which opens the main
// window after 1.5 s; closing the main window shrinks it away and ends the
// process, leaving the last result on the clipboard. Reads no arguments.
#include <QApplication>
#include <QDir>
#include <QTimer>
#include <cstdio>
#include <memory>

#include "artwork/Artwork.hpp"
#include "glypher/Random.hpp"
#include "lifecycle/ClosingSequence.hpp"
#include "lifecycle/SplashWindow.hpp"
#include "platform/qt/QtClipboard.hpp"
#include "platform/qt/QtProcessLauncher.hpp"
#include "platform/x11/X11KeystrokeSynthesizer.hpp"
#include "windows/MainWindow.hpp"

// Last: Xlib's macros (Bool, Status, None) clash with Qt's headers.
#include <X11/Xlib.h>

namespace {

// Qt aborts with a long message when it cannot reach the display; say it in
// one line instead, before Qt tries.
bool DisplayReachable()
{
    Display* display = XOpenDisplay(nullptr);
    if (display == nullptr)
        return false;
    XCloseDisplay(display);
    return true;
}

} // namespace

int main(int, char** argv)
{
    using namespace glypher::shell;

    // The tool is an X11 program (XWayland on a Wayland desktop); other
    // platforms are for tests that ask for one explicitly.
    if (qEnvironmentVariableIsEmpty("QT_QPA_PLATFORM"))
        qputenv("QT_QPA_PLATFORM", "xcb");
    if (qgetenv("QT_QPA_PLATFORM") == "xcb" && !DisplayReachable()) {
        std::fputs("glypher : aucun écran X11 accessible (DISPLAY), lancez-le depuis une session graphique.\n", stderr);
        return 1;
    }

    // The command line is not read: Qt gets none of it either.
    int qtArgc = 1;
    char* qtArgv[] = {argv[0], nullptr};
    QApplication app(qtArgc, qtArgv);
    QApplication::setApplicationName(QStringLiteral("glypher"));
    QApplication::setApplicationDisplayName(QStringLiteral("Gl¥Ph€R"));
    QApplication::setWindowIcon(artwork::ApplicationIcon());
    QGuiApplication::setDesktopFileName(QStringLiteral(GLYPHER_DESKTOP_ID));

    QtClipboard clipboard;
    QtProcessLauncher launcher;
    const std::unique_ptr<KeystrokeSynthesizer> keystrokes = CreateKeystrokeSynthesizer();
    glypher::PseudoRandom random;

    ClosingSequence closing(ClosingOptions {
        QDir(QCoreApplication::applicationDirPath()).filePath(QStringLiteral(GLYPHER_KEEPER_FROM_BINDIR)),
    });

    std::unique_ptr<MainWindow> form1;
    auto createForm1 = [&] {
        if (form1)
            return;
        form1 = std::make_unique<MainWindow>(MainWindowServices {clipboard, launcher, *keystrokes, random});
        form1->SetUnloadHandler([&closing](MainWindow& window) { closing.Run(window); });
        // Its native window too, so that showing it is all that is left.
        form1->winId();
    };
    // Owned by itself: it deletes itself when its timer has opened Form1.
    auto* form2 = new SplashWindow(artwork::SplashPicture(), [&] {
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
