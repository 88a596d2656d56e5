/*
 * Keeps one entry per window handle the compositor announces. Property events write to the entry's
 * pending half, and the done event copies that half to the shown one, so queries see whole
 * updates. When a window turns active, done also stamps it from a shared counter, which gives the
 * order of last use. Events arrive only while the owner dispatches the connection, and pointers
 * returned by the queries die with their entries.
 */
#include "platform/wayland/ToplevelTracker.hpp"

#include <wayland-client.h>

#include <algorithm>
#include <cstring>

#include "wlr-foreign-toplevel-management-unstable-v1-client-protocol.h"

namespace glypher::shell::wayland {

namespace {

void OnOutputEnter(void*, zwlr_foreign_toplevel_handle_v1*, wl_output*) {}
void OnOutputLeave(void*, zwlr_foreign_toplevel_handle_v1*, wl_output*) {}
void OnParent(void*, zwlr_foreign_toplevel_handle_v1*, zwlr_foreign_toplevel_handle_v1*) {}

} // namespace

ToplevelTracker::~ToplevelTracker()
{
    // After OnFinished the manager is gone but handles can remain, so they are destroyed whether
    // or not a manager exists.
    for (Entry& entry : entries_)
        zwlr_foreign_toplevel_handle_v1_destroy(entry.handle);
    if (manager_ != nullptr)
        zwlr_foreign_toplevel_manager_v1_destroy(manager_);
}

bool ToplevelTracker::Bind(wl_registry* registry, std::uint32_t name, const char* interface, std::uint32_t version)
{
    if (manager_ != nullptr || std::strcmp(interface, zwlr_foreign_toplevel_manager_v1_interface.name) != 0)
        return false;
    // Asking for more than the announced version is a protocol error, and the listeners here know
    // events up to version 3: an announced 2 gives 2, a 5 gives 3.
    manager_ = static_cast<zwlr_foreign_toplevel_manager_v1*>(
        wl_registry_bind(registry, name, &zwlr_foreign_toplevel_manager_v1_interface, std::min(version, 3u)));
    static const zwlr_foreign_toplevel_manager_v1_listener listener = {&OnToplevel, &OnFinished};
    zwlr_foreign_toplevel_manager_v1_add_listener(manager_, &listener, this);
    return true;
}

const Toplevel* ToplevelTracker::Active() const
{
    for (const Entry& entry : entries_)
        if (entry.shown.activated)
            return &entry.shown;
    return nullptr;
}

const Toplevel* ToplevelTracker::LastActive(const std::function<bool(const Toplevel&)>& skip) const
{
    const Toplevel* best = nullptr;
    // Stamps grow with each activation: with A at 3, B at 2 and C at 0, A wins, or B when A is
    // skipped; C never counts.
    for (const Entry& entry : entries_)
        if (entry.shown.activatedAt != 0 && !skip(entry.shown)
            && (best == nullptr || entry.shown.activatedAt > best->activatedAt))
            best = &entry.shown;
    return best;
}

bool ToplevelTracker::Activate(std::uint64_t id, wl_seat* seat)
{
    for (Entry& entry : entries_)
        if (entry.shown.id == id && seat != nullptr) {
            zwlr_foreign_toplevel_handle_v1_activate(entry.handle, seat);
            return true;
        }
    return false;
}

void ToplevelTracker::OnToplevel(void* data, zwlr_foreign_toplevel_manager_v1*,
                                 zwlr_foreign_toplevel_handle_v1* handle)
{
    auto* tracker = static_cast<ToplevelTracker*>(data);
    // The listener below keeps this entry's address, which holds because list elements don't move
    // when others come or go.
    Entry& entry = tracker->entries_.emplace_back();
    entry.handle = handle;
    entry.tracker = tracker;
    entry.shown.id = entry.pending.id = tracker->nextId_++;
    static const zwlr_foreign_toplevel_handle_v1_listener listener = {
        &OnTitle, &OnAppId, &OnOutputEnter, &OnOutputLeave, &OnState, &OnDone, &OnClosed, &OnParent};
    zwlr_foreign_toplevel_handle_v1_add_listener(handle, &listener, &entry);
}

void ToplevelTracker::OnFinished(void* data, zwlr_foreign_toplevel_manager_v1*)
{
    auto* tracker = static_cast<ToplevelTracker*>(data);
    zwlr_foreign_toplevel_manager_v1_destroy(tracker->manager_);
    // Lets Available() turn false and a later Bind succeed; known entries stay until they are
    // closed.
    tracker->manager_ = nullptr;
}

void ToplevelTracker::OnTitle(void* data, zwlr_foreign_toplevel_handle_v1*, const char* title)
{
    static_cast<Entry*>(data)->pending.title = title != nullptr ? title : "";
}

void ToplevelTracker::OnAppId(void* data, zwlr_foreign_toplevel_handle_v1*, const char* appId)
{
    static_cast<Entry*>(data)->pending.appId = appId != nullptr ? appId : "";
}

void ToplevelTracker::OnState(void* data, zwlr_foreign_toplevel_handle_v1*, wl_array* state)
{
    auto* entry = static_cast<Entry*>(data);
    // Each state event lists the full set, so a missing activated value means inactive.
    entry->pendingActivated = false;
    const auto* begin = static_cast<const std::uint32_t*>(state->data);
    const auto* end = begin + state->size / sizeof(std::uint32_t);
    for (const auto* value = begin; value != end; ++value)
        if (*value == ZWLR_FOREIGN_TOPLEVEL_HANDLE_V1_STATE_ACTIVATED)
            entry->pendingActivated = true;
}

void ToplevelTracker::OnDone(void* data, zwlr_foreign_toplevel_handle_v1*)
{
    auto* entry = static_cast<Entry*>(data);
    // Must be worked out before shown is overwritten. A done that repeats the active state keeps
    // the old stamp, so a mere title change doesn't alter the order.
    const bool becameActive = entry->pendingActivated && !entry->shown.activated;
    entry->pending.activated = entry->pendingActivated;
    entry->pending.activatedAt = becameActive ? ++entry->tracker->activations_ : entry->shown.activatedAt;
    // Pending keeps its values, since the next update may bring only what changed, such as a
    // title.
    entry->shown = entry->pending;
}

void ToplevelTracker::OnClosed(void* data, zwlr_foreign_toplevel_handle_v1* handle)
{
    auto* entry = static_cast<Entry*>(data);
    ToplevelTracker* tracker = entry->tracker;
    zwlr_foreign_toplevel_handle_v1_destroy(handle);
    tracker->entries_.remove_if([entry](const Entry& e) { return &e == entry; });
}

} // namespace glypher::shell::wayland
