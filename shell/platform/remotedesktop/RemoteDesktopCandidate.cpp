/*
 * Pairs a Wayland test with a builder of desktop services. The builder only stores a factory, so
 * the choice between a real typist and an unavailable one falls when that factory runs.
 */
#include "platform/remotedesktop/RemoteDesktopCandidate.hpp"

#include <QDBusConnection>

#include "platform/LazyKeystrokes.hpp"
#include "platform/qt/UnavailableKeystrokes.hpp"
#include "platform/remotedesktop/RemoteDesktopKeystrokeSynthesizer.hpp"
#include "platform/remotedesktop/RemoteKeyboard.hpp"

namespace glypher::shell::remotedesktop {

namespace {

bool IsWayland(const DesktopSession& session) { return session.wayland; }

std::optional<DesktopServices> MakeRemoteDesktop(const DesktopSession& session)
{
    // Copied into the factory, which may run after the session reference has gone.
    const QString guard = session.HelperProgram("glypher-portal-keyboard-guard");
    DesktopServices services;
    services.keystrokes = std::make_unique<LazyKeystrokes>([guard]() -> std::unique_ptr<KeystrokeSynthesizer> {
        if (!PortalOffersRemoteDesktop(QDBusConnection::sessionBus())
            && !MutterOffersRemoteDesktop(QDBusConnection::sessionBus()))
            return std::make_unique<UnavailableKeystrokes>(TypingAvailability::NoRemoteDesktop);
        // The service stays Automatic: OpenSession tries the portal first, even when only mutter
        // answered the check above.
        RemoteDesktopOptions typing;
        typing.guardProgram = guard;
        return std::make_unique<RemoteDesktopKeystrokeSynthesizer>(typing);
    });
    return services;
}

} // namespace

DesktopCandidate RemoteDesktopCandidate() { return {IsWayland, MakeRemoteDesktop}; }

} // namespace glypher::shell::remotedesktop
