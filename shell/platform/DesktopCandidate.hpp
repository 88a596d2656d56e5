// One desktop the tool can type on, as its back-end folder offers it to
// OpenDesktop(): a look at the session, and the services built for it. The
// picker tries its list of candidates in order and takes the first whose
// probe says yes and whose maker builds something.
#pragma once

#include <QString>
#include <memory>
#include <optional>
#include <span>

#include "platform/KeystrokeSynthesizer.hpp"
#include "platform/WindowSystem.hpp"

namespace glypher::shell {

// What the picker knows of the session before it asks any back-end.
struct DesktopSession {
    // XDG_SESSION_TYPE says wayland, or a WAYLAND_DISPLAY is set.
    bool wayland = false;
    // The windows are X11 clients (PrepareDesktop() chose Qt's xcb platform).
    bool x11Clients = false;
    // The folder of the helper programs; empty: none is started.
    QString helperDirectory;

    // The path of the helper program of this name; empty without a folder.
    QString HelperProgram(const char* name) const
    {
        return helperDirectory.isEmpty() ? QString() : helperDirectory + QLatin1Char('/') + QLatin1String(name);
    }
};

// The services of one desktop that differ from plain Qt's.
struct DesktopServices {
    std::unique_ptr<KeystrokeSynthesizer> keystrokes;
    // None: the windows are placed as every X11 client is (X11 clients), or
    // as plain Qt places them.
    std::unique_ptr<WindowSystem> windows;
};

struct DesktopCandidate {
    // Whether the session looks like this desktop: cheap, asks no service.
    bool (*probe)(const DesktopSession& session);
    // Its services; nothing when a closer look shows that it cannot type
    // here after all (the next candidate is tried).
    std::optional<DesktopServices> (*make)(const DesktopSession& session);
};

// The services of the first candidate, in the list's order, whose probe says
// yes and whose maker builds them; none when no candidate takes the session
// (the list ends with one that takes any).
inline DesktopServices FirstTaker(std::span<const DesktopCandidate> candidates, const DesktopSession& session)
{
    for (const DesktopCandidate& candidate : candidates) {
        if (!candidate.probe(session))
            continue;
        if (std::optional<DesktopServices> made = candidate.make(session))
            return std::move(*made);
    }
    return {};
}

} // namespace glypher::shell
