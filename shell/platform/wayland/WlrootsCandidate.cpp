/*
 * Pairs a cheap session check with a factory that builds the real services and gives up with
 * nullopt as soon as one of them cannot work.
 */
#include "platform/wayland/WlrootsCandidate.hpp"

#include "platform/wayland/ToplevelWatch.hpp"
#include "platform/wayland/WaylandKeystrokeSynthesizer.hpp"
#include "platform/wayland/WaylandWindowSystem.hpp"

namespace glypher::shell::wayland {

namespace {

bool IsWayland(const DesktopSession& session) { return session.wayland; }

std::optional<DesktopServices> MakeWlroots(const DesktopSession&)
{
    auto toplevels = std::make_shared<ToplevelWatch>();
    if (!toplevels->Available())
        return std::nullopt;
    // Shares the one ToplevelWatch with the window system below. It is built before the answer is
    // known, because availability is asked of the finished object; on refusal both are destroyed
    // on return.
    auto typist = std::make_unique<WaylandKeystrokeSynthesizer>(toplevels);
    if (typist->Availability() != TypingAvailability::Available)
        return std::nullopt;
    DesktopServices services;
    services.keystrokes = std::move(typist);
    services.windows = std::make_unique<WaylandWindowSystem>(toplevels);
    return services;
}

} // namespace

DesktopCandidate WlrootsCandidate() { return {IsWayland, MakeWlroots}; }

} // namespace glypher::shell::wayland
