/*
 * Describes the Windows desktop as a pair of functions: one accepts whatever session it is given,
 * the other builds the services. The keystroke synthesizer is passed as a factory, so building the
 * services does not itself construct it.
 */
#include "platform/windows/WindowsCandidate.hpp"

#include "platform/LazyKeystrokes.hpp"
#include "platform/windows/WindowsKeystrokeSynthesizer.hpp"
#include "platform/windows/WindowsWindowSystem.hpp"

namespace glypher::shell::windows {

namespace {

bool AnySession(const DesktopSession&) { return true; }

std::optional<DesktopServices> MakeWindows(const DesktopSession&)
{
    DesktopServices services;
    services.keystrokes = std::make_unique<LazyKeystrokes>([] { return std::make_unique<WindowsKeystrokeSynthesizer>(); });
    services.windows = std::make_unique<WindowsWindowSystem>();
    return services;
}

} // namespace

DesktopCandidate WindowsCandidate() { return {AnySession, MakeWindows}; }

} // namespace glypher::shell::windows
