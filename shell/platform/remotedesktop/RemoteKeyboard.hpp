// A keyboard that the desktop lends through D-Bus: a remote-desktop session
// asked for keys only. Two ways to get one:
//  - the desktop portal (org.freedesktop.portal.RemoteDesktop), the one meant
//    for applications: KDE Plasma grants it at once, GNOME asks the user;
//  - GNOME's own org.gnome.Mutter.RemoteDesktop, used only where no portal
//    back-end offers remote desktops at all (mutter without
//    xdg-desktop-portal-gnome): it asks nobody, so it never stands in for a
//    portal whose dialog the user turned down.
// A session lives as long as its object, on a private bus connection that
// belongs to the thread that opened it.
#pragma once

#include <QDBusConnection>
#include <QString>
#include <chrono>
#include <cstdint>
#include <functional>
#include <memory>
#include <utility>
#include <vector>

namespace glypher::shell::remotedesktop {

enum class SessionOutcome {
    Opened,
    NoService, // neither the portal's remote desktops nor mutter's on the bus
    Refused, // the user (or the desktop's policy) turned the session down
    Unanswered, // the desktop asked the user, who gave no answer in time: the question is withdrawn
    Failed, // the service answered with an error or not in time
};

class RemoteKeyboard {
public:
    virtual ~RemoteKeyboard() = default;
    // One key press or release (Linux evdev code), or one keysym. Sent in
    // order; false once the session is gone.
    virtual bool Key(std::uint32_t evdevCode, bool pressed) = 0;
    virtual bool Keysym(std::uint32_t keysym, bool pressed) = 0;
    // Presses and releases (evdev code, pressed), in order, each once the
    // service has answered the one before.
    virtual bool Keys(const std::vector<std::pair<std::uint32_t, bool>>& events) = 0;
    // Which service lends the keys, for the logs and the benchmarks.
    virtual const char* Name() const = 0;
};

struct OpenedKeyboard {
    SessionOutcome outcome = SessionOutcome::NoService;
    std::unique_ptr<RemoteKeyboard> keyboard;
};

// What is on the session bus, without starting anything but the portal
// (which D-Bus starts on demand).
bool PortalOffersRemoteDesktop(QDBusConnection bus);
bool MutterOffersRemoteDesktop(QDBusConnection bus);

// Opens a keyboard-only session through the portal. `restoreToken` carries
// the permission from one session to the next within this process, where
// the portal offers it; it is updated. Waits at most `consentWait` for the
// user's answer, then withdraws the question (its dialog closes).
OpenedKeyboard OpenPortalKeyboard(const QString& connectionName, QString& restoreToken,
                                  std::chrono::milliseconds consentWait);
// Opens a session on mutter directly.
OpenedKeyboard OpenMutterKeyboard(const QString& connectionName);

// Lets go of every key of the main block (the letters, digits, signs and
// modifiers up to F12) and of AltGr; stops early once `stop` says so. KDE's
// portal keeps down a key whose session ended before its release.
void ReleaseMainBlock(RemoteKeyboard& keyboard, const std::function<bool()>& stop = {});

} // namespace glypher::shell::remotedesktop
