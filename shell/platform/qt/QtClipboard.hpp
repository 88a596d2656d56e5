// The desktop clipboard through Qt (on X11 the CLIPBOARD selection, served
// by Qt's event loop while this process owns it). What keeps the last text
// after the process has gone is handed in: it differs from desktop to desktop.
#pragma once

#include <functional>
#include <optional>

#include "platform/Clipboard.hpp"

namespace glypher::shell {

class QtClipboard final : public Clipboard {
public:
    // Takes over a text that must outlive this process; empty: nothing is kept.
    using TextKeeper = std::function<KeepOutcome(const QString& text)>;

    // Another part of this process holding the clipboard on its behalf (a
    // typist that pasted): the text it holds, if any.
    using HeldElsewhere = std::function<std::optional<QString>()>;

    explicit QtClipboard(TextKeeper keeper = {}, long long maxKeptBytes = -1, HeldElsewhere heldElsewhere = {})
        : keeper_(std::move(keeper))
        , maxKeptBytes_(maxKeptBytes)
        , heldElsewhere_(std::move(heldElsewhere))
    {
    }

    bool SetText(const QString& text) override;
    KeepOutcome KeepAfterExit() override;
    long long MaxKeptBytes() const override { return maxKeptBytes_; }

private:
    TextKeeper keeper_;
    long long maxKeptBytes_;
    HeldElsewhere heldElsewhere_;
};

} // namespace glypher::shell
