// Picks the back-ends for the session the tool was started in. The one place
// that knows which desktops exist.
#include <QByteArray>
#include <QDBusConnection>
#include <QDir>
#include <QFile>
#include <QLibraryInfo>
#include <QStringList>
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
#include "platform/wayland/CompositorGlobals.hpp"
#include "platform/remotedesktop/RemoteDesktopKeystrokeSynthesizer.hpp"
#include "platform/remotedesktop/RemoteKeyboard.hpp"
#include "platform/wayland/ToplevelWatch.hpp"
#include "platform/wayland/WaylandKeystrokeSynthesizer.hpp"
#include "platform/wayland/WaylandWindowSystem.hpp"
#include "platform/helpers/ClipboardKeeperClient.hpp"
#include "platform/x11/X11DestroyWatch.hpp"
#include "platform/x11/X11KeystrokeSynthesizer.hpp"
#include "platform/x11/X11Session.hpp"
#include "platform/x11/X11WindowSystem.hpp"

namespace glypher::shell {

namespace {

constexpr std::chrono::milliseconds KeeperAnswerWait {500};
// GNOME's compositor keeps a clipboard text itself once its owner has gone,
// up to this size; beyond it only the first 4 MiB stay.
constexpr long long MutterKeptBytes = 4LL << 20;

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

// The variables this process set for its own Qt (the user's are left alone):
// programs it starts get the environment without them.
QStringList& OwnSettings()
{
    static QStringList names;
    return names;
}

void SetForThisProcess(const char* name, const QByteArray& value)
{
    qputenv(name, value);
    OwnSettings().append(QString::fromLatin1(name));
}

bool IsWaylandSession()
{
    return qgetenv("XDG_SESSION_TYPE") == "wayland" || !qEnvironmentVariableIsEmpty("WAYLAND_DISPLAY");
}

// Asked once: the window platform and the clipboard keeper both depend on it.
const wayland::CompositorGlobals& Compositor()
{
    static const wayland::CompositorGlobals globals = wayland::ReadCompositorGlobals();
    return globals;
}

// Where XWayland answers too, the windows stay X11 clients unless the
// compositor draws native windows' title bars itself: sway and KWin do, and
// also centre new windows of a fixed size; mutter gives native windows
// neither (Qt's own title bar at the top left), while it frames and places X
// clients as asked. Without XWayland the windows are native whatever it offers.
bool NativeWindowsFitBetter()
{
    return QtHasWaylandPlugin() && Compositor().DecoratesNativeWindows();
}

// Hands the text to a keeper program: glypher-clipboard-keeper, which asks
// the clipboard manager unless told not to, or glypher-wayland-clipboard-keeper,
// which takes no arguments (the default options pass none). Both read the text
// on stdin and answer in one byte.
QtClipboard::TextKeeper KeeperProgram(const QString& program, bool askClipboardManager)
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

// The compositor itself keeps texts up to its limit: nothing to start.
QtClipboard::TextKeeper KeptByCompositor(long long maxBytes)
{
    return [maxBytes](const QString& text) {
        return text.toUtf8().size() <= maxBytes ? KeepOutcome::Kept : KeepOutcome::TooLarge;
    };
}

struct KeeperChoice {
    QtClipboard::TextKeeper keeper;
    long long maxKeptBytes = static_cast<long long>(KeeperMaxTextBytes);
};

// What keeps the last result once the tool has ended.
// - X11 session: glypher-clipboard-keeper, which also asks the clipboard
//   manager, when there is one, to save it.
// - Wayland with wlr-data-control (sway, KWin): the Wayland keeper holds the
//   seat's selection; the compositor's XWayland bridge serves it to X clients
//   too, so no X11 keeper runs beside it (it would take the selection back
//   through the same bridge, and each would end the other).
// - Otherwise, with XWayland (mutter): the X11 keeper holds CLIPBOARD itself,
//   never asking: an XWayland bridge answers SAVE_TARGETS as "saved" and keeps
//   nothing. The bridge serves it to Wayland clients whole; mutter's own copy
//   would stop at 4 MiB.
// - mutter without XWayland: mutter's own clipboard keeps it, up to 4 MiB.
KeeperChoice ChooseKeeper(const DesktopOptions& options, bool waylandSession)
{
    if (!waylandSession)
        return {KeeperProgram(options.x11KeeperProgram, true)};
    if (Compositor().OffersClipboardControl() && !options.waylandKeeperProgram.isEmpty())
        return {KeeperProgram(options.waylandKeeperProgram, true)};
    if (x11::DisplayReachable())
        return {KeeperProgram(options.x11KeeperProgram, false)};
    if (Compositor().Offers("gtk_shell1"))
        return {KeptByCompositor(MutterKeptBytes), MutterKeptBytes};
    return {{}, -1};
}

// Native windows are painted in memory and handed to the compositor as shared
// memory, yet Qt would load EGL and the GPU driver for them all the same (60 MiB
// more resident, with Mesa's llvmpipe: 98 MiB instead of 39). Told to load no
// buffer integration it warns twice on stderr that none was found: that
// category's warnings are silenced unless the user set rules of their own.
void LeaveOpenGlUnloaded()
{
    if (qEnvironmentVariableIsEmpty("QT_WAYLAND_CLIENT_BUFFER_INTEGRATION")) {
        SetForThisProcess("QT_WAYLAND_CLIENT_BUFFER_INTEGRATION", "none");
        if (qEnvironmentVariableIsEmpty("QT_LOGGING_RULES"))
            SetForThisProcess("QT_LOGGING_RULES", "qt.qpa.wayland.warning=false");
    }
}

// KDE Plasma, GNOME and any desktop whose portal lends a keyboard: what the
// session bus offers decides, when the tool first types (asking the bus
// starts the portal, which the start of the tool has no use for). mutter's
// own service only where no portal back-end lends a keyboard.
std::unique_ptr<KeystrokeSynthesizer> RemoteDesktopKeystrokes(const QString& guard)
{
    return std::make_unique<LazyKeystrokes>([guard]() -> std::unique_ptr<KeystrokeSynthesizer> {
        if (!remotedesktop::PortalOffersRemoteDesktop(QDBusConnection::sessionBus())
            && !remotedesktop::MutterOffersRemoteDesktop(QDBusConnection::sessionBus()))
            return std::make_unique<UnavailableKeystrokes>(TypingProblem::NoRemoteDesktop);
        remotedesktop::RemoteDesktopOptions typing;
        typing.guardProgram = guard;
        return std::make_unique<remotedesktop::RemoteDesktopKeystrokeSynthesizer>(typing);
    });
}

// The windows of another back-end shown as X11 clients (sway's, when the
// user forces QT_QPA_PLATFORM=xcb): another X client can destroy them all the
// same, which that back-end knows nothing of.
class DestroyableX11Windows final : public WindowSystem {
public:
    explicit DestroyableX11Windows(std::unique_ptr<WindowSystem> windows)
        : windows_(std::move(windows))
    {
    }

    void CentreOnScreen(QWidget& window) override { windows_->CentreOnScreen(window); }
    void Minimise(QWidget& window) override { windows_->Minimise(window); }
    std::unique_ptr<WindowOuterSize> OuterSize(QWidget& window) override { return windows_->OuterSize(window); }
    void WhenDestroyedByOthers(QWidget& window, std::function<void()> destroyed) override
    {
        watch_.Watch(window, std::move(destroyed));
    }

private:
    std::unique_ptr<WindowSystem> windows_;
    X11DestroyWatch watch_;
};

class SessionDesktop final : public Desktop {
public:
    SessionDesktop(QtClipboard::TextKeeper keeper, long long maxKeptBytes, std::unique_ptr<KeystrokeSynthesizer> keystrokes,
                   std::unique_ptr<WindowSystem> windows)
        : clipboard_(std::move(keeper), maxKeptBytes, [this] { return keystrokes_->HeldClipboardText(); })
        , keystrokes_(std::move(keystrokes))
        , launcher_(OwnSettings())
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
        const bool x11 = x11::DisplayReachable();
        if (x11 && !(IsWaylandSession() && WaylandReachable() && NativeWindowsFitBetter())) {
            SetForThisProcess("QT_QPA_PLATFORM", "xcb");
        } else if (WaylandReachable()) {
            if (!QtHasWaylandPlugin())
                return DesktopProblem::NoWaylandPlugin;
            SetForThisProcess("QT_QPA_PLATFORM", "wayland");
        } else {
            return DesktopProblem::NoDisplay;
        }
    }
    const QByteArray chosen = qgetenv("QT_QPA_PLATFORM");
    if (chosen == "xcb" && !x11::DisplayReachable())
        return DesktopProblem::NoDisplay;
    if (chosen.startsWith("wayland")) {
        if (!WaylandReachable())
            return DesktopProblem::NoDisplay;
        LeaveOpenGlUnloaded();
    }
    return DesktopProblem::NoProblem;
}

std::vector<std::string> QtCommandLine(int argc, char** argv) { return {argv, argv + argc}; }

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
            keystrokes = RemoteDesktopKeystrokes(options.portalKeyboardGuardProgram);
    } else {
        // Its display connection and thread wait until the tool first types.
        keystrokes = std::make_unique<LazyKeystrokes>([guard = options.keyboardGuardProgram] {
            X11KeystrokeOptions typing;
            typing.guardProgram = guard;
            return std::make_unique<X11KeystrokeSynthesizer>(std::move(typing));
        });
    }
    // X11 clients get frame-aware centring (PrepareDesktop chose the platform).
    const bool x11Clients = QGuiApplication::platformName() == QLatin1String("xcb");
    if (windows == nullptr && x11Clients)
        windows = std::make_unique<X11WindowSystem>();
    else if (x11Clients)
        windows = std::make_unique<DestroyableX11Windows>(std::move(windows));
    if (windows == nullptr)
        windows = std::make_unique<QtWindowSystem>();
    KeeperChoice keeping = ChooseKeeper(options, wayland);
    return std::make_unique<SessionDesktop>(std::move(keeping.keeper), keeping.maxKeptBytes, std::move(keystrokes),
                                            std::move(windows));
}

} // namespace glypher::shell
