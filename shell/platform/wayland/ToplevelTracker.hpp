// Follows the compositor's list of toplevel windows through wlroots' foreign
// toplevel protocol: their titles and application ids, which one is active,
// and in which order they were last active. Activates one on request. Does
// not read from the connection itself: its owner dispatches the events.
#pragma once

#include <cstdint>
#include <functional>
#include <list>
#include <string>

struct wl_array;
struct wl_registry;
struct wl_seat;
struct zwlr_foreign_toplevel_manager_v1;
struct zwlr_foreign_toplevel_handle_v1;

namespace glypher::shell::wayland {

struct Toplevel {
    std::uint64_t id = 0; // ours, never reused within the tracker
    std::string title;
    std::string appId;
    bool activated = false;
    // When it last became active, on the tracker's own count; 0: never seen active.
    std::uint64_t activatedAt = 0;
};

class ToplevelTracker {
public:
    ToplevelTracker() = default;
    ToplevelTracker(const ToplevelTracker&) = delete;
    ToplevelTracker& operator=(const ToplevelTracker&) = delete;
    ~ToplevelTracker();

    // Binds the manager when the registry announces it; false for other globals.
    bool Bind(wl_registry* registry, std::uint32_t name, const char* interface, std::uint32_t version);
    bool Available() const { return manager_ != nullptr; }

    // The active toplevel, or null while none is (the focus on no window).
    const Toplevel* Active() const;
    // The most recently active toplevel that `skip` does not reject, or null.
    const Toplevel* LastActive(const std::function<bool(const Toplevel&)>& skip) const;
    // Asks the compositor to activate it on the seat (the caller flushes).
    bool Activate(std::uint64_t id, wl_seat* seat);

private:
    struct Entry {
        Toplevel shown; // as of the last done event
        Toplevel pending; // what arrives before the next done
        bool pendingActivated = false;
        zwlr_foreign_toplevel_handle_v1* handle = nullptr;
        ToplevelTracker* tracker = nullptr;
    };
    static void OnToplevel(void* data, zwlr_foreign_toplevel_manager_v1*, zwlr_foreign_toplevel_handle_v1* handle);
    static void OnFinished(void* data, zwlr_foreign_toplevel_manager_v1*);
    static void OnTitle(void* data, zwlr_foreign_toplevel_handle_v1*, const char* title);
    static void OnAppId(void* data, zwlr_foreign_toplevel_handle_v1*, const char* appId);
    static void OnState(void* data, zwlr_foreign_toplevel_handle_v1*, wl_array* state);
    static void OnDone(void* data, zwlr_foreign_toplevel_handle_v1*);
    static void OnClosed(void* data, zwlr_foreign_toplevel_handle_v1*);

    zwlr_foreign_toplevel_manager_v1* manager_ = nullptr;
    std::list<Entry> entries_;
    std::uint64_t nextId_ = 1;
    std::uint64_t activations_ = 0;
};

} // namespace glypher::shell::wayland
