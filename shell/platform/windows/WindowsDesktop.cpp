// The desktop seam on Windows: one desktop, so a list of one candidate (and
// the fallback), and nothing to look at. The clipboard through Qt, flushed to
// Windows as the tool closes; the typist, the window system and the launcher
// of this folder.
#include <windows.h>
#include <ole2.h>
#undef OpenDesktop // Win32's, which would rename ours

#include "platform/DesktopCandidate.hpp"
#include "platform/qt/FallbackCandidate.hpp"
#include "platform/qt/QtClipboardDesktop.hpp"
#include "platform/qt/QtWindowSystem.hpp"
#include "platform/windows/WindowsCandidate.hpp"
#include "platform/windows/WindowsProcessLauncher.hpp"

namespace glypher::shell {

namespace {

// Qt offers the clipboard text as a data object that this process renders on
// request, and hands it to Windows (OleFlushClipboard) only when its
// application object is destroyed, which the tool's end (_exit) skips: it is
// flushed here. Windows then keeps a copy of its own, after the process.
KeepOutcome FlushToWindows(const QString&)
{
    return SUCCEEDED(OleFlushClipboard()) ? KeepOutcome::Kept : KeepOutcome::Failed;
}

} // namespace

DesktopProblem PrepareDesktop() { return DesktopProblem::NoProblem; }

std::vector<std::string> QtCommandLine(int argc, char** argv)
{
    std::vector<std::string> arguments(argv, argv + argc);
    // Qt's own font engine (GDI) crashed while it loaded a fallback font for
    // a mixed text typed into a field (under Wine, every time); FreeType did
    // not. The default unless the user picks a platform of their own.
    bool platformGiven = false;
    for (const std::string& argument : arguments)
        platformGiven = platformGiven || argument == "-platform" || argument == "--platform";
    if (!platformGiven)
        arguments.insert(arguments.begin() + 1, {"-platform", "windows:fontengine=freetype"});
    return arguments;
}

std::unique_ptr<Desktop> OpenDesktop(const DesktopOptions& options)
{
    DesktopSession session;
    session.helperDirectory = options.helperDirectory;
    const DesktopCandidate candidates[] = {
        windows::WindowsCandidate(),
        FallbackCandidate(),
    };
    DesktopServices services = FirstTaker(candidates, session);
    if (services.windows == nullptr)
        services.windows = std::make_unique<QtWindowSystem>();
    // The typist's pastes put the result back through Windows' own clipboard,
    // which keeps it after the process: only Qt's own text needs flushing.
    return std::make_unique<QtClipboardDesktop>(FlushToWindows, -1, false, std::move(services.keystrokes),
                                                std::make_unique<windows::WindowsProcessLauncher>(),
                                                std::move(services.windows));
}

} // namespace glypher::shell
