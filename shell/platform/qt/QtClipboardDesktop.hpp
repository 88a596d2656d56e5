// A desktop whose clipboard is Qt's, with the typist, launcher and window
// system its back-end built: what keeps the text after the process has gone
// and who else may hold the clipboard differ from system to system and are
// handed in. It owns the services; it picks none of them.
#pragma once

#include <memory>

#include "platform/Desktop.hpp"
#include "platform/qt/QtClipboard.hpp"

namespace glypher::shell {

class QtClipboardDesktop final : public Desktop {
public:
    // Where the clipboard is left to another program of this process's own
    // (`typistMayHoldClipboard`: a typist that pastes puts the result back
    // itself), its text is the one kept.
    QtClipboardDesktop(QtClipboard::TextKeeper keeper, long long maxKeptBytes, bool typistMayHoldClipboard,
                       std::unique_ptr<KeystrokeSynthesizer> keystrokes, std::unique_ptr<ProcessLauncher> launcher,
                       std::unique_ptr<WindowSystem> windows)
        : clipboard_(std::move(keeper), maxKeptBytes, HeldByTypist(typistMayHoldClipboard))
        , keystrokes_(std::move(keystrokes))
        , launcher_(std::move(launcher))
        , windows_(std::move(windows))
    {
    }

    Clipboard& TheClipboard() override { return clipboard_; }
    KeystrokeSynthesizer& Keystrokes() override { return *keystrokes_; }
    ProcessLauncher& Launcher() override { return *launcher_; }
    WindowSystem& Windows() override { return *windows_; }

private:
    QtClipboard::HeldElsewhere HeldByTypist(bool typistMayHoldClipboard)
    {
        if (!typistMayHoldClipboard)
            return {};
        return [this] { return keystrokes_->HeldClipboardText(); };
    }

    QtClipboard clipboard_;
    std::unique_ptr<KeystrokeSynthesizer> keystrokes_;
    std::unique_ptr<ProcessLauncher> launcher_;
    std::unique_ptr<WindowSystem> windows_;
};

} // namespace glypher::shell
