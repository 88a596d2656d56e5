/*
 * Takes one reading of Caps Lock and of the keyboard layout, each over a connection opened for the
 * call and closed before it returns. ReadKWinLocks() asks for Caps Lock over Wayland and then for
 * the layout over D-Bus, on the calling thread. Either may fail without spoiling the other, and
 * nothing is kept between calls.
 */
#include "platform/remotedesktop/KWinLocks.hpp"

#include <wayland-client.h>

#include <QDBusConnection>
#include <QDBusMessage>
#include <cstring>

#include "keystate-client-protocol.h"
#include "platform/wayland/WaylandConnection.hpp"

namespace glypher::shell::remotedesktop {

namespace {

// Filled by the callbacks while ReadCapsLock() waits. An empty capsLock means that no answer came,
// which is different from off.
struct KeyStateRead {
    org_kde_kwin_keystate* keystate = nullptr;
    std::optional<bool> capsLock;
};

void OnGlobal(void* data, wl_registry* registry, std::uint32_t name, const char* interface, std::uint32_t version)
{
    auto* read = static_cast<KeyStateRead*>(data);
    // Binds the first key-state global at version 4 at most: an offer of 5 gives 4, an offer of 2
    // gives 2.
    if (read->keystate == nullptr && std::strcmp(interface, org_kde_kwin_keystate_interface.name) == 0)
        read->keystate = static_cast<org_kde_kwin_keystate*>(
            wl_registry_bind(registry, name, &org_kde_kwin_keystate_interface, std::min<std::uint32_t>(version, 4)));
}

void OnGlobalRemove(void*, wl_registry*, std::uint32_t) {}

constexpr wl_registry_listener RegistryListener {OnGlobal, OnGlobalRemove};

void OnStateChanged(void* data, org_kde_kwin_keystate*, std::uint32_t key, std::uint32_t state)
{
    // Other keys are ignored, and any state but locked counts as off.
    if (key == ORG_KDE_KWIN_KEYSTATE_KEY_CAPSLOCK)
        static_cast<KeyStateRead*>(data)->capsLock = state == ORG_KDE_KWIN_KEYSTATE_STATE_LOCKED;
}

constexpr org_kde_kwin_keystate_listener KeyStateListener {OnStateChanged};

std::optional<bool> ReadCapsLock(std::chrono::milliseconds within)
{
    std::unique_ptr<wayland::WaylandConnection> connection = wayland::WaylandConnection::Open();
    if (connection == nullptr)
        return std::nullopt;
    KeyStateRead read;
    wl_registry* registry = wl_display_get_registry(connection->Display());
    wl_registry_add_listener(registry, &RegistryListener, &read);
    std::optional<bool> capsLock;
    // Two trips are needed: the first brings the globals, the second the states requested in
    // between.
    if (connection->Roundtrip(within) && read.keystate != nullptr) {
        org_kde_kwin_keystate_add_listener(read.keystate, &KeyStateListener, &read);
        org_kde_kwin_keystate_fetchStates(read.keystate);
        if (connection->Roundtrip(within))
            capsLock = read.capsLock;
    }
    if (read.keystate != nullptr) {
        // The destroy request exists only from a certain version on. Below it just the client's
        // side is freed, since sending an unknown request would be a protocol error.
        if (org_kde_kwin_keystate_get_version(read.keystate) >= ORG_KDE_KWIN_KEYSTATE_DESTROY_SINCE_VERSION)
            org_kde_kwin_keystate_destroy(read.keystate);
        else
            wl_proxy_destroy(reinterpret_cast<wl_proxy*>(read.keystate));
    }
    wl_registry_destroy(registry);
    return capsLock;
}

std::optional<std::uint32_t> ReadLayout(std::chrono::milliseconds within)
{
    // A connection of this thread's own: the typing thread asks.
    const QString name = QStringLiteral("glypher-kwin-layout");
    std::optional<std::uint32_t> layout;
    {
        // The inner scope matters: Qt closes a named connection only when no QDBusConnection
        // object refers to it any more, so `bus` has to be gone before disconnectFromBus().
        QDBusConnection bus = QDBusConnection::connectToBus(QDBusConnection::SessionBus, name);
        if (bus.isConnected()) {
            const QDBusMessage call = QDBusMessage::createMethodCall(
                QStringLiteral("org.kde.keyboard"), QStringLiteral("/Layouts"), QStringLiteral("org.kde.KeyboardLayouts"),
                QStringLiteral("getLayout"));
            const QDBusMessage reply = bus.call(call, QDBus::Block, static_cast<int>(within.count()));
            // A timeout or a missing service yields an error reply, which leaves the layout empty.
            if (reply.type() == QDBusMessage::ReplyMessage && !reply.arguments().isEmpty())
                layout = reply.arguments().constFirst().toUInt();
        }
    }
    QDBusConnection::disconnectFromBus(name);
    return layout;
}

} // namespace

std::optional<KeyboardLocks> ReadKWinLocks(std::chrono::milliseconds within)
{
    const std::optional<bool> capsLock = ReadCapsLock(within);
    const std::optional<std::uint32_t> layout = ReadLayout(within);
    // One answer is enough: Caps Lock on with no layout gives {true, 0}, and layout 2 alone gives
    // {false, 2}.
    if (!capsLock && !layout)
        return std::nullopt;
    return KeyboardLocks {capsLock.value_or(false), layout.value_or(0)};
}

} // namespace glypher::shell::remotedesktop
