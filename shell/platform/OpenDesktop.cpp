// Picks the back-ends for the session the tool was started in: the one list
// of the desktops that exist (each back-end's folder offers its candidate),
// the window platform, and what keeps the last result after the tool.
#include <QByteArray>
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
#include "platform/DesktopCandidate.hpp"
#include "platform/helpers/ClipboardKeeperClient.hpp"
#include "platform/qt/FallbackCandidate.hpp"
#include "platform/qt/QtClipboard.hpp"
#include "platform/qt/QtClipboardDesktop.hpp"
#include "platform/qt/QtProcessLauncher.hpp"
#include "platform/qt/QtWindowSystem.hpp"
#include "platform/remotedesktop/RemoteDesktopCandidate.hpp"
#include "platform/wayland/CompositorGlobals.hpp"
#include "platform/wayland/WlrootsCandidate.hpp"
#include "platform/x11/X11Candidate.hpp"
#include "platform/x11/X11Session.hpp"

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
KeeperChoice ChooseKeeper(const DesktopSession& session)
{
    const QString x11Keeper = session.HelperProgram("glypher-clipboard-keeper");
    const QString waylandKeeper = session.HelperProgram("glypher-wayland-clipboard-keeper");
    if (!session.wayland)
        return {KeeperProgram(x11Keeper, true)};
    if (Compositor().OffersClipboardControl() && !waylandKeeper.isEmpty())
        return {KeeperProgram(waylandKeeper, true)};
    if (x11::DisplayReachable())
        return {KeeperProgram(x11Keeper, false)};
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
    DesktopSession session;
    session.wayland = IsWaylandSession();
    session.x11Clients = QGuiApplication::platformName() == QLatin1String("xcb");
    session.helperDirectory = options.helperDirectory;
    // The desktops the tool knows, in the order they are tried: the first
    // that takes the session types in it.
    const DesktopCandidate candidates[] = {
        wayland::WlrootsCandidate(),
        remotedesktop::RemoteDesktopCandidate(),
        x11::X11Candidate(),
        FallbackCandidate(),
    };
    DesktopServices services = FirstTaker(candidates, session);
    if (session.x11Clients)
        services.windows = x11::ForX11Clients(std::move(services.windows));
    else if (services.windows == nullptr)
        services.windows = std::make_unique<QtWindowSystem>();
    KeeperChoice keeping = ChooseKeeper(session);
    return std::make_unique<QtClipboardDesktop>(std::move(keeping.keeper), keeping.maxKeptBytes, true,
                                                std::move(services.keystrokes),
                                                std::make_unique<QtProcessLauncher>(OwnSettings()),
                                                std::move(services.windows));
}

} // namespace glypher::shell
