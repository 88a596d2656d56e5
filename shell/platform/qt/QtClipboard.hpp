// The desktop clipboard through Qt (on X11 the CLIPBOARD selection, served
// by Qt's event loop while this process owns it). What keeps the last text
// after the process has gone is handed in: it differs from desktop to desktop.
#pragma once

#include <functional>

#include "platform/Clipboard.hpp"

namespace glypher::shell {

class QtClipboard final : public Clipboard {
public:
    // Takes over a text that must outlive this process; empty: nothing is kept.
    using TextKeeper = std::function<KeepOutcome(const QString& text)>;

    explicit QtClipboard(TextKeeper keeper = {}, long long maxKeptBytes = -1)
        : keeper_(std::move(keeper))
        , maxKeptBytes_(maxKeptBytes)
    {
    }

    bool SetText(const QString& text) override;
    KeepOutcome KeepAfterExit() override;
    long long MaxKeptBytes() const override { return maxKeptBytes_; }

private:
    TextKeeper keeper_;
    long long maxKeptBytes_;
};

} // namespace glypher::shell
