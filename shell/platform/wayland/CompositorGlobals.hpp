// What a Wayland compositor offers, asked once through a short-lived
// connection of its own: the names of its globals. Enough to tell whether it
// decorates native windows itself and whether a helper can hold the clipboard
// for us. Bounded in time: a silent compositor answers "nothing".
#pragma once

#include <chrono>
#include <set>
#include <string>

namespace glypher::shell::wayland {

struct CompositorGlobals {
    bool answered = false; // false: no compositor, or none within the wait
    std::set<std::string> interfaces;

    bool Offers(const std::string& name) const { return interfaces.count(name) != 0; }
    // It draws the title bars of native windows that ask for it (xdg-decoration,
    // or KDE's older protocol); without it Qt draws a title bar of its own.
    bool DecoratesNativeWindows() const;
    // A client may hold the clipboard without a window (wlr-data-control).
    bool OffersClipboardControl() const;
};

// Connects to $WAYLAND_DISPLAY, reads the globals, disconnects.
CompositorGlobals ReadCompositorGlobals(std::chrono::milliseconds wait = std::chrono::milliseconds(500));

} // namespace glypher::shell::wayland
