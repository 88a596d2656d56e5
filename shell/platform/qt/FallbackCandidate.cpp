#include "platform/qt/FallbackCandidate.hpp"

#include "platform/qt/UnavailableKeystrokes.hpp"

namespace glypher::shell {

namespace {

bool AnySession(const DesktopSession&) { return true; }

std::optional<DesktopServices> MakeFallback(const DesktopSession&)
{
    DesktopServices services;
    services.keystrokes = std::make_unique<UnavailableKeystrokes>(TypingAvailability::UnsupportedSession);
    return services;
}

} // namespace

DesktopCandidate FallbackCandidate() { return {AnySession, MakeFallback}; }

} // namespace glypher::shell
