// The desktop seam on Windows: one desktop, so nothing to look at. The
// clipboard through Qt, flushed to Windows as the tool closes; the typist,
// the window system and the launcher of this folder.
#include <windows.h>
#include <ole2.h>
#undef OpenDesktop // Win32's, which would rename ours

#include "platform/Desktop.hpp"
#include "platform/LazyKeystrokes.hpp"
#include "platform/qt/QtClipboard.hpp"
#include "platform/windows/WindowsKeystrokeSynthesizer.hpp"
#include "platform/windows/WindowsProcessLauncher.hpp"
#include "platform/windows/WindowsWindowSystem.hpp"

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

class WindowsDesktop final : public Desktop {
public:
    WindowsDesktop()
        : clipboard_(FlushToWindows, -1)
        // Its thread waits until the tool first types.
        , keystrokes_([] { return std::make_unique<windows::WindowsKeystrokeSynthesizer>(); })
    {
    }

    Clipboard& TheClipboard() override { return clipboard_; }
    KeystrokeSynthesizer& Keystrokes() override { return keystrokes_; }
    ProcessLauncher& Launcher() override { return launcher_; }
    WindowSystem& Windows() override { return windows_; }

private:
    QtClipboard clipboard_;
    LazyKeystrokes keystrokes_;
    windows::WindowsProcessLauncher launcher_;
    windows::WindowsWindowSystem windows_;
};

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

std::unique_ptr<Desktop> OpenDesktop(const DesktopOptions&) { return std::make_unique<WindowsDesktop>(); }

} // namespace glypher::shell
