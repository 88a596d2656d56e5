// The shrinking of the main window when it closes: the height collapses in
// 10-twip steps, the window becomes a 30-twip strip, then the width collapses.
// Only the loops; ending the process is the caller's business.
#pragma once

#include <functional>

#include "platform/WindowOuterSize.hpp"

namespace glypher::shell {

struct ClosingPasses {
    long heightPasses = 0;
    long widthPasses = 0;
    // True when a loop stopped because the size read back was 11 twips or less,
    // false when it ran out of passes (the window kept a minimum size).
    bool heightCollapsed = false;
    bool widthCollapsed = false;
    // True when `timeUp` ended the animation before its loops were done.
    bool cutShort = false;
};

// Runs both loops on `window`, calling `processEvents` at the start of every
// pass. Each loop makes at most half its starting dimension (in twips) passes,
// so it ends even when the window refuses to shrink. `timeUp`, when given, is
// asked before every pass: once it answers true no further pass is made and
// nothing more is asked of the window (a compositor that answers each resize
// slowly must not keep the tool on screen for seconds).
ClosingPasses RunClosingAnimation(WindowOuterSize& window, const std::function<void()>& processEvents,
                                  const std::function<bool()>& timeUp = {});

} // namespace glypher::shell
