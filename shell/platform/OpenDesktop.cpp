// Picks the back-ends for the session the tool was started in. The one place
// that knows which desktops exist.
#include <QByteArray>
#include <QFile>
#include <QtGlobal>
#include <chrono>

#include "platform/Desktop.hpp"
#include "platform/LazyKeystrokes.hpp"
#include "platform/qt/QtClipboard.hpp"
#include "platform/qt/QtProcessLauncher.hpp"
#include "platform/qt/QtWindowSystem.hpp"
#include "platform/qt/UnavailableKeystrokes.hpp"
#include "platform/x11/ClipboardKeeperClient.hpp"
#include "platform/x11/X11KeystrokeSynthesizer.hpp"
#include "platform/x11/X11Session.hpp"

namespace glypher::shell {

namespace {

constexpr std::chrono::milliseconds KeeperAnswerWait {500};

bool IsWaylandSession()
{
    return qgetenv("XDG_SESSION_TYPE") == "wayland" || !qEnvironmentVariableIsEmpty("WAYLAND_DISPLAY");
}

QtClipboard::TextKeeper X11Keeper(const QString& program)
{
    if (program.isEmpty())
        return {};
    return [program](const QString& text) {
        const QByteArray path = QFile::encodeName(program);
        const QByteArray utf8 = text.toUtf8();
        return StartClipboardKeeper(path.toStdString(),
                                    std::string_view(utf8.constData(), static_cast<std::size_t>(utf8.size())),
                                    KeeperAnswerWait)
            ? KeepOutcome::Kept
            : KeepOutcome::Failed;
    };
}

class SessionDesktop final : public Desktop {
public:
    SessionDesktop(QtClipboard::TextKeeper keeper, std::unique_ptr<KeystrokeSynthesizer> keystrokes)
        : clipboard_(std::move(keeper))
        , keystrokes_(std::move(keystrokes))
    {
    }

    Clipboard& TheClipboard() override { return clipboard_; }
    KeystrokeSynthesizer& Keystrokes() override { return *keystrokes_; }
    ProcessLauncher& Launcher() override { return launcher_; }
    WindowSystem& Windows() override { return windows_; }

private:
    QtClipboard clipboard_;
    std::unique_ptr<KeystrokeSynthesizer> keystrokes_;
    QtProcessLauncher launcher_;
    QtWindowSystem windows_;
};

} // namespace

DesktopProblem PrepareDesktop()
{
    // The tool's windows are X11 clients (XWayland on a Wayland desktop);
    // another window platform is for tests that ask for one explicitly.
    if (qEnvironmentVariableIsEmpty("QT_QPA_PLATFORM"))
        qputenv("QT_QPA_PLATFORM", "xcb");
    // Qt aborts with a long message when it cannot reach the display: the
    // caller says it in one line instead, before Qt tries.
    if (qgetenv("QT_QPA_PLATFORM") == "xcb" && !x11::DisplayReachable())
        return DesktopProblem::NoDisplay;
    return DesktopProblem::NoProblem;
}

std::unique_ptr<Desktop> OpenDesktop(const DesktopOptions& options)
{
    // Typing on a Wayland desktop through XWayland would reach only XWayland
    // windows, if any: it is declined there.
    std::unique_ptr<KeystrokeSynthesizer> keystrokes;
    if (IsWaylandSession())
        keystrokes = std::make_unique<UnavailableKeystrokes>(TypingProblem::UnsupportedSession);
    else
        // Its display connection and thread wait until the tool first types.
        keystrokes = std::make_unique<LazyKeystrokes>([] { return std::make_unique<X11KeystrokeSynthesizer>(); });
    return std::make_unique<SessionDesktop>(X11Keeper(options.x11KeeperProgram), std::move(keystrokes));
}

} // namespace glypher::shell
