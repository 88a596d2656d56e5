// The one seam between the tool and the desktop session it runs in. The
// session is looked at once, at start-up: PrepareDesktop() before the Qt
// application exists (it picks Qt's window platform), OpenDesktop() after it,
// which hands out every desktop service the windows use. Nothing else in the
// windows or the closing sequence touches the desktop directly.
#pragma once

#include <memory>
#include <string>
#include <vector>

#include "platform/Clipboard.hpp"
#include "platform/KeystrokeSynthesizer.hpp"
#include "platform/ProcessLauncher.hpp"
#include "platform/WindowSystem.hpp"

namespace glypher::shell {

// Why the tool cannot open its windows at all.
enum class DesktopProblem {
    NoProblem,
    NoDisplay, // neither an X11 display nor a Wayland compositor answers
    NoWaylandPlugin, // only Wayland answers, and Qt's Wayland plugin is not installed
};

class Desktop {
public:
    virtual ~Desktop() = default;
    virtual Clipboard& TheClipboard() = 0;
    virtual KeystrokeSynthesizer& Keystrokes() = 0;
    virtual ProcessLauncher& Launcher() = 0;
    virtual WindowSystem& Windows() = 0;
};

struct DesktopOptions {
    // The folder of the helper programs: the clipboard keepers, which keep
    // the last result after the tool, and the keyboard guards, which put the
    // keyboard back should the tool die mid-typing. Empty: none is started,
    // and nothing is kept.
    QString helperDirectory;
};

// Before QApplication: chooses the window platform for this session (sets
// QT_QPA_PLATFORM unless the caller already did) and checks that it answers.
// On X11 the windows are X11 clients. On a Wayland desktop they are native
// Wayland windows where the compositor draws their title bars (sway, KWin,
// which also centre them), and XWayland clients where it would not (mutter:
// there it frames and places X clients as on X11); native too whenever no
// XWayland answers.
DesktopProblem PrepareDesktop();

// The command line Qt's application object gets: the program's own (Qt's
// options, such as -platform, apply), on Windows with FreeType as the font
// engine unless a platform is given.
std::vector<std::string> QtCommandLine(int argc, char** argv);

// After QApplication: the services for the session PrepareDesktop() chose.
std::unique_ptr<Desktop> OpenDesktop(const DesktopOptions& options);

} // namespace glypher::shell
