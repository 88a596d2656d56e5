// Picks the back-ends for the session the tool was started in. The one place
// that knows which desktops exist.
#include <QByteArray>
#include <QDBusConnection>
#include <QDir>
#include <QFile>
#include <QLibraryInfo>
#include <QGuiApplication>
#include <QtGlobal>
#include <chrono>
#include <cstring>
#include <sys/socket.h>
#include <sys/un.h>
#include <unistd.h>

#include "platform/Desktop.hpp"
#include "platform/LazyKeystrokes.hpp"
#include "platform/qt/QtClipboard.hpp"
#include "platform/qt/QtProcessLauncher.hpp"
#include "platform/qt/QtWindowSystem.hpp"
#include "platform/qt/UnavailableKeystrokes.hpp"
#include "platform/remotedesktop/RemoteDesktopKeystrokeSynthesizer.hpp"
#include "platform/remotedesktop/RemoteKeyboard.hpp"
#include "platform/wayland/ToplevelWatch.hpp"
#include "platform/wayland/WaylandKeystrokeSynthesizer.hpp"
#include "platform/wayland/WaylandWindowSystem.hpp"
#include "platform/x11/ClipboardKeeperClient.hpp"
#include "platform/x11/X11KeystrokeSynthesizer.hpp"
#include "platform/x11/X11Session.hpp"
#include "platform/x11/X11WindowSystem.hpp"

namespace glypher::shell {

namespace {

constexpr std::chrono::milliseconds KeeperAnswerWait {500};

// A compositor listens on $WAYLAND_DISPLAY: a name in $XDG_RUNTIME_DIR, or a path.
bool WaylandReachable()
{
    const QByteArray name = qgetenv("WAYLAND_DISPLAY");
    if (name.isEmpty())
        return false;
    const QByteArray path = name.startsWith('/') ? name : qgetenv("XDG_RUNTIME_DIR") + '/' + name;
    sockaddr_un address {};
    address.sun_family = AF_UNIX;
    if (path.size() >= static_cast<qsizetype>(sizeof address.sun_path))
        return false;
    std::memcpy(address.sun_path, path.constData(), static_cast<std::size_t>(path.size()));
    const int fd = ::socket(AF_UNIX, SOCK_STREAM | SOCK_CLOEXEC, 0);
    if (fd < 0)
        return false;
    const bool reached = ::connect(fd, reinterpret_cast<const sockaddr*>(&address), sizeof address) == 0;
    ::close(fd);
    return reached;
}

bool QtHasWaylandPlugin()
{
    const QDir platforms(QLibraryInfo::path(QLibraryInfo::PluginsPath) + QStringLiteral("/platforms"));
    return !platforms.entryList({QStringLiteral("libqwayland*.so")}, QDir::Files).isEmpty();
}

bool IsWaylandSession()
{
    return qgetenv("XDG_SESSION_TYPE") == "wayland" || !qEnvironmentVariableIsEmpty("WAYLAND_DISPLAY");
}

// On a Wayland session the XWayland bridge answers a clipboard manager's
// SAVE_TARGETS as "saved" and keeps nothing: the keeper then holds the text
// itself instead of asking.
QtClipboard::TextKeeper X11Keeper(const QString& program, bool askClipboardManager)
{
    if (program.isEmpty())
        return {};
    return [program, askClipboardManager](const QString& text) {
        const QByteArray path = QFile::encodeName(program);
        const QByteArray utf8 = text.toUtf8();
        switch (HandOverToClipboardKeeper(path.toStdString(),
                                          std::string_view(utf8.constData(), static_cast<std::size_t>(utf8.size())),
                                          KeeperAnswerWait, KeeperOptions {askClipboardManager})) {
        case KeeperHandOver::Kept:
            return KeepOutcome::Kept;
        case KeeperHandOver::TooLong:
            return KeepOutcome::TooLarge;
        case KeeperHandOver::Failed:
            break;
        }
        return KeepOutcome::Failed;
    };
}

// KDE Plasma, GNOME and any desktop whose portal lends a keyboard: what the
// session bus offers decides, when the tool first types (asking the bus
// starts the portal, which the start of the tool has no use for). mutter's
// own service only where no portal back-end lends a keyboard.
std::unique_ptr<KeystrokeSynthesizer> RemoteDesktopKeystrokes()
{
    return std::make_unique<LazyKeystrokes>([]() -> std::unique_ptr<KeystrokeSynthesizer> {
        if (!remotedesktop::PortalOffersRemoteDesktop(QDBusConnection::sessionBus())
            && !remotedesktop::MutterOffersRemoteDesktop(QDBusConnection::sessionBus()))
            return std::make_unique<UnavailableKeystrokes>(TypingProblem::NoRemoteDesktop);
        return std::make_unique<remotedesktop::RemoteDesktopKeystrokeSynthesizer>();
    });
}

class SessionDesktop final : public Desktop {
public:
    SessionDesktop(QtClipboard::TextKeeper keeper, long long maxKeptBytes, std::unique_ptr<KeystrokeSynthesizer> keystrokes,
                   std::unique_ptr<WindowSystem> windows)
        : clipboard_(std::move(keeper), maxKeptBytes)
        , keystrokes_(std::move(keystrokes))
        , windows_(std::move(windows))
    {
    }

    Clipboard& TheClipboard() override { return clipboard_; }
    KeystrokeSynthesizer& Keystrokes() override { return *keystrokes_; }
    ProcessLauncher& Launcher() override { return launcher_; }
    WindowSystem& Windows() override { return *windows_; }

private:
    QtClipboard clipboard_;
    std::unique_ptr<KeystrokeSynthesizer> keystrokes_;
    QtProcessLauncher launcher_;
    std::unique_ptr<WindowSystem> windows_;
};

} // namespace

DesktopProblem PrepareDesktop()
{
    // Qt aborts with a long message when it cannot reach the display: the
    // caller says it in one line instead, before Qt tries.
    if (qEnvironmentVariableIsEmpty("QT_QPA_PLATFORM")) {
        if (x11::DisplayReachable()) {
            qputenv("QT_QPA_PLATFORM", "xcb");
        } else if (WaylandReachable()) {
            if (!QtHasWaylandPlugin())
                return DesktopProblem::NoWaylandPlugin;
            qputenv("QT_QPA_PLATFORM", "wayland");
        } else {
            return DesktopProblem::NoDisplay;
        }
    }
    const QByteArray chosen = qgetenv("QT_QPA_PLATFORM");
    if (chosen == "xcb" && !x11::DisplayReachable())
        return DesktopProblem::NoDisplay;
    if (chosen.startsWith("wayland") && !WaylandReachable())
        return DesktopProblem::NoDisplay;
    return DesktopProblem::NoProblem;
}

std::unique_ptr<Desktop> OpenDesktop(const DesktopOptions& options)
{
    const bool wayland = IsWaylandSession();
    std::unique_ptr<KeystrokeSynthesizer> keystrokes;
    std::unique_ptr<WindowSystem> windows;
    if (wayland) {
        // wlroots desktops (sway) take a virtual keyboard and list their
        // toplevels, so the focus can be handed back where minimising is
        // ignored. Typing through XWayland would reach only XWayland windows:
        // elsewhere it is declined.
        auto toplevels = std::make_shared<wayland::ToplevelWatch>();
        if (toplevels->Available()) {
            auto typist = std::make_unique<wayland::WaylandKeystrokeSynthesizer>(toplevels);
            if (typist->Availability() == TypingProblem::NoProblem) {
                keystrokes = std::move(typist);
                windows = std::make_unique<wayland::WaylandWindowSystem>(toplevels);
            }
        }
        if (keystrokes == nullptr)
            keystrokes = RemoteDesktopKeystrokes();
    } else {
        // Its display connection and thread wait until the tool first types.
        keystrokes = std::make_unique<LazyKeystrokes>([guard = options.keyboardGuardProgram] {
            X11KeystrokeOptions typing;
            typing.guardProgram = guard;
            return std::make_unique<X11KeystrokeSynthesizer>(std::move(typing));
        });
    }
    // The windows are X11 clients wherever an X server answers (PrepareDesktop).
    if (windows == nullptr && QGuiApplication::platformName() == QLatin1String("xcb"))
        windows = std::make_unique<X11WindowSystem>();
    if (windows == nullptr)
        windows = std::make_unique<QtWindowSystem>();
    return std::make_unique<SessionDesktop>(X11Keeper(options.x11KeeperProgram, !wayland),
                                            static_cast<long long>(KeeperMaxTextBytes), std::move(keystrokes),
                                            std::move(windows));
}

} // namespace glypher::shell
