// A keystroke synthesizer for a desktop where the tool cannot type: says why
// and types nothing, so the window can tell the user to paste instead.
#pragma once

#include "platform/KeystrokeSynthesizer.hpp"

namespace glypher::shell {

class UnavailableKeystrokes final : public KeystrokeSynthesizer {
public:
    explicit UnavailableKeystrokes(TypingAvailability why) : why_(why) {}

    TypingAvailability Availability() override { return why_; }
    bool FocusIsOutside(const QList<WId>&) override { return false; }
    bool TypeText(const QString&) override { return false; }
    bool PressEnter() override { return false; }
    void SetIdleHandler(std::function<void(const TypingReport&)>) override {}
    void StopAndRestore() override {}

private:
    TypingAvailability why_;
};

} // namespace glypher::shell
