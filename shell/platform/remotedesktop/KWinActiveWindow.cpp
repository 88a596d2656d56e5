/*
 * Keeps a local copy of the compositor's window list and reads the active window from it. Open()
 * binds the list and runs round trips until the entries are filled; each later question runs a
 * round trip first, so the callbacks have brought the copy up to date before Active() looks
 * through it. The callbacks write the same entries that the queries read, with no lock, so one
 * thread has to do all the asking. Each entry lives from its announcement until its window is
 * unmapped or the whole object goes.
 */
#include "platform/remotedesktop/KWinActiveWindow.hpp"

#include <wayland-client.h>

#include <algorithm>
#include <cstring>
#include <thread>
#include <utility>

#include "plasma-window-management-client-protocol.h"
#include "platform/wayland/WaylandConnection.hpp"

namespace glypher::shell::remotedesktop {

namespace {

// The window list's own destroy request came with version 4; the uuids with 13.
constexpr std::uint32_t OldestVersion = 4;
// Also the cap on what is bound: an offer of 20 is bound as 16, while an offer of 10 stays 10 and
// so falls below the uuid version.
constexpr std::uint32_t NewestVersion = 16; // what the generated listener knows
constexpr std::uint32_t UuidVersion = 13;

// Events of no interest still need a function, because libwayland aborts the program when an event
// arrives for a listener slot that is null.
void OnDesktopChanged(void*, org_kde_plasma_window*, std::int32_t) {}
void OnIconName(void*, org_kde_plasma_window*, const char*) {}
void OnParent(void*, org_kde_plasma_window*, org_kde_plasma_window*) {}
void OnGeometry(void*, org_kde_plasma_window*, std::int32_t, std::int32_t, std::uint32_t, std::uint32_t) {}
void OnIcon(void*, org_kde_plasma_window*) {}
void OnDesktopEntered(void*, org_kde_plasma_window*, const char*) {}
void OnDesktopLeft(void*, org_kde_plasma_window*, const char*) {}
void OnMenu(void*, org_kde_plasma_window*, const char*, const char*) {}
void OnActivityEntered(void*, org_kde_plasma_window*, const char*) {}
void OnActivityLeft(void*, org_kde_plasma_window*, const char*) {}
void OnResourceName(void*, org_kde_plasma_window*, const char*) {}

} // namespace

std::unique_ptr<KWinActiveWindow> KWinActiveWindow::Open(std::chrono::milliseconds within)
{
    std::unique_ptr<wayland::WaylandConnection> connection = wayland::WaylandConnection::Open();
    if (connection == nullptr)
        return nullptr;
    // The constructor is private, so make_unique cannot reach it. From here on every early return
    // runs the destructor, which therefore has to cope with members that are still null.
    std::unique_ptr<KWinActiveWindow> self(new KWinActiveWindow);
    self->connection_ = std::move(connection);
    // A registry of its own: the connection binds what it knows, this one the window list.
    self->registry_ = wl_display_get_registry(self->connection_->Display());
    // Static because libwayland keeps the pointer to a listener and makes no copy. The object
    // itself is on the heap, so the address passed as data stays good when the unique_ptr is
    // returned.
    static const wl_registry_listener listener = {&OnGlobal, &OnGlobalRemove};
    wl_registry_add_listener(self->registry_, &listener, self.get());
    // The globals; then the windows the list announces on binding; then
    // each window's state, asked for as it was announced.
    for (int step = 0; step < 3; ++step) {
        // Each of the three steps is given the whole `within`; they do not share it.
        if (!self->connection_->Roundtrip(within))
            return nullptr;
        if (step == 0 && self->manager_ == nullptr)
            return nullptr;
    }
    return self;
}

KWinActiveWindow::~KWinActiveWindow()
{
    // Only the protocol objects are released here; the entries themselves go with the list member
    // afterwards.
    for (Entry& entry : entries_)
        org_kde_plasma_window_destroy(entry.handle);
    if (manager_ != nullptr)
        org_kde_plasma_window_management_destroy(manager_);
    if (registry_ != nullptr)
        wl_registry_destroy(registry_);
    connection_.reset(); // after every object made on it
}

void KWinActiveWindow::OnGlobal(void* data, wl_registry* registry, std::uint32_t name, const char* interface,
                                std::uint32_t version)
{
    auto* self = static_cast<KWinActiveWindow*>(data);
    // The first suitable list wins. One older than version 4 is passed over, since the destructor
    // sends the destroy request; manager_ then stays null and Open() gives up after its first
    // step.
    if (self->manager_ != nullptr || version < OldestVersion
        || std::strcmp(interface, org_kde_plasma_window_management_interface.name) != 0)
        return;
    self->version_ = std::min(version, NewestVersion);
    self->manager_ = static_cast<org_kde_plasma_window_management*>(
        wl_registry_bind(registry, name, &org_kde_plasma_window_management_interface, self->version_));
    // The slots are positional and must keep the order of the protocol's events.
    static const org_kde_plasma_window_management_listener listener = {
        &OnShowDesktop, &OnWindow, &OnStackingOrder, &OnStackingOrderUuids, &OnWindowWithUuid};
    org_kde_plasma_window_management_add_listener(self->manager_, &listener, self);
}

// The compositor answers a round trip after the events it has already sent, so once it returns the
// entries reflect everything up to that answer.
std::optional<std::string> KWinActiveWindow::Now(std::chrono::milliseconds within)
{
    if (!Healthy() || !connection_->Roundtrip(within))
        return std::nullopt;
    // A window announced meanwhile was asked for its state during that
    // round trip: one more brings it.
    const auto unknown = [this] { return std::any_of(entries_.begin(), entries_.end(), [](const Entry& e) { return !e.known; }); };
    // A window announced during this second trip may still be unknown afterwards; Active() skips
    // it.
    if (unknown() && !connection_->Roundtrip(within))
        return std::nullopt;
    const KWinWindow* active = Active();
    return active != nullptr ? active->uuid : std::string();
}

std::optional<std::string> KWinActiveWindow::NowElsewhere(std::uint32_t ownPid, std::chrono::milliseconds settle)
{
    // The deadline is checked only after asking, so even a `settle` of zero asks once.
    const auto deadline = std::chrono::steady_clock::now() + settle;
    for (;;) {
        const std::optional<std::string> now = Now(settle);
        if (!now)
            return std::nullopt;
        // Active() cannot be null here: a non-empty uuid came from an active entry, and no events
        // have been handled since.
        if (!now->empty() && Active()->pid != ownPid)
            return now;
        if (std::chrono::steady_clock::now() >= deadline)
            return std::nullopt;
        // A short pause, so that waiting does not flood the compositor with round trips.
        std::this_thread::sleep_for(std::chrono::milliseconds(5));
    }
}

// Needs both the initial state and the active bit, and takes the first entry that has them. The
// pointer leads into the list, so a later Now() may leave it dangling if that window was unmapped
// meanwhile.
const KWinWindow* KWinActiveWindow::Active() const
{
    for (const Entry& entry : entries_)
        if (entry.known && (entry.state & ORG_KDE_PLASMA_WINDOW_MANAGEMENT_STATE_ACTIVE) != 0)
            return &entry.window;
    return nullptr;
}

bool KWinActiveWindow::Healthy() const { return connection_ != nullptr && connection_->Healthy(); }

void KWinActiveWindow::Track(org_kde_plasma_window* handle, std::string uuid)
{
    // The entry's address becomes the callbacks' data, so it must never move. A std::list keeps it
    // in place while others come and go; a vector would not.
    Entry& entry = entries_.emplace_back();
    entry.handle = handle;
    entry.owner = this;
    entry.window.uuid = std::move(uuid);
    static const org_kde_plasma_window_listener listener = {
        &OnTitle,       &OnAppId,          &OnState,         &OnDesktopChanged, &OnIconName,
        &OnUnmapped,    &OnInitialState,   &OnParent,        &OnGeometry,       &OnIcon,
        &OnPid,         &OnDesktopEntered, &OnDesktopLeft,   &OnMenu,           &OnActivityEntered,
        &OnActivityLeft, &OnResourceName};
    org_kde_plasma_window_add_listener(handle, &listener, &entry);
}

// Destroys the handle first, so that no further event can arrive with the address of a freed
// entry. The caller must not touch the entry afterwards.
void KWinActiveWindow::Forget(Entry* entry)
{
    org_kde_plasma_window_destroy(entry->handle);
    entries_.remove_if([entry](const Entry& e) { return &e == entry; });
}

void KWinActiveWindow::OnWindow(void* data, org_kde_plasma_window_management* manager, std::uint32_t id)
{
    // Lists that know uuids announce each window with one (below) instead.
    auto* self = static_cast<KWinActiveWindow*>(data);
    // Without uuids the decimal id stands in: window 42 gets the uuid "42".
    if (self->version_ < UuidVersion)
        self->Track(org_kde_plasma_window_management_get_window(manager, id), std::to_string(id));
}

void KWinActiveWindow::OnWindowWithUuid(void* data, org_kde_plasma_window_management* manager, std::uint32_t,
                                        const char* uuid)
{
    // Building a std::string from null is undefined, so such an announcement is dropped. Otherwise
    // the text is copied, as it lasts only for the length of the callback.
    if (uuid == nullptr)
        return;
    static_cast<KWinActiveWindow*>(data)->Track(org_kde_plasma_window_management_get_window_by_uuid(manager, uuid),
                                                uuid);
}

void KWinActiveWindow::OnTitle(void* data, org_kde_plasma_window*, const char* title)
{
    static_cast<Entry*>(data)->window.title = title != nullptr ? title : "";
}

void KWinActiveWindow::OnAppId(void* data, org_kde_plasma_window*, const char* appId)
{
    static_cast<Entry*>(data)->window.appId = appId != nullptr ? appId : "";
}

// The flags replace the whole former set, so a window that loses the focus drops its active bit
// here.
void KWinActiveWindow::OnState(void* data, org_kde_plasma_window*, std::uint32_t flags)
{
    static_cast<Entry*>(data)->state = flags;
}

void KWinActiveWindow::OnPid(void* data, org_kde_plasma_window*, std::uint32_t pid)
{
    static_cast<Entry*>(data)->window.pid = pid;
}

// Ends the window's first burst of events; until then Now() makes its extra round trip and
// Active() ignores the entry.
void KWinActiveWindow::OnInitialState(void* data, org_kde_plasma_window*) { static_cast<Entry*>(data)->known = true; }

void KWinActiveWindow::OnUnmapped(void* data, org_kde_plasma_window*)
{
    auto* entry = static_cast<Entry*>(data);
    // Must stay the last step, as the entry no longer exists once this returns.
    entry->owner->Forget(entry);
}

} // namespace glypher::shell::remotedesktop
