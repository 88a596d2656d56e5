// A keystroke synthesizer that builds the real one only when it is first
// needed: the X11 one opens a display connection and starts a thread, which
// the start of the tool has no use for. Until then it keeps the idle handler
// for it, and StopAndRestore has nothing to stop. The caller's thread only.
#pragma once

#include <functional>
#include <memory>

#include "platform/KeystrokeSynthesizer.hpp"

namespace glypher::shell {

class LazyKeystrokes final : public KeystrokeSynthesizer {
public:
    using Factory = std::function<std::unique_ptr<KeystrokeSynthesizer>()>;
    explicit LazyKeystrokes(Factory make) : make_(std::move(make)) {}

    TypingAvailability Availability() override { return Real().Availability(); }
    bool FocusIsOutside(const QList<WId>& ownWindows) override { return Real().FocusIsOutside(ownWindows); }
    bool TypeText(const QString& text) override { return Real().TypeText(text); }
    bool PressEnter() override { return Real().PressEnter(); }

    void SetIdleHandler(std::function<void(const TypingReport& report)> handler) override
    {
        if (real_)
            real_->SetIdleHandler(std::move(handler));
        else
            idleHandler_ = std::move(handler);
    }

    // Never built: no key was ever pressed and the map was never touched.
    void StopAndRestore() override
    {
        if (real_)
            real_->StopAndRestore();
    }

    std::optional<QString> HeldClipboardText() override
    {
        return real_ ? real_->HeldClipboardText() : std::nullopt;
    }

private:
    KeystrokeSynthesizer& Real()
    {
        if (!real_) {
            real_ = make_();
            if (idleHandler_)
                real_->SetIdleHandler(std::move(idleHandler_));
            idleHandler_ = nullptr;
        }
        return *real_;
    }

    Factory make_;
    std::unique_ptr<KeystrokeSynthesizer> real_;
    std::function<void(const TypingReport&)> idleHandler_;
};

} // namespace glypher::shell
