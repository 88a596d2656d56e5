#include "closing/ClosingAnimation.hpp"

namespace glypher::shell {

namespace {

constexpr float BoundDivisor = 2.0f;
constexpr float StepTwips = 10.0f;
constexpr float ThresholdTwips = 11.0f;
constexpr float StripHeightTwips = 30.0f;

// One loop: shrink by a step per pass until the size read back is at most the
// threshold. The bound is fixed before the first pass; the size never is: it
// is read at every pass, since the window manager may have changed it.
template <typename Read, typename Write>
long ShrinkLoop(Read read, Write write, const std::function<void()>& processEvents, const std::function<bool()>& timeUp,
                bool& collapsed, bool& cutShort)
{
    const float bound = read() / BoundDivisor;
    long passes = 0;
    for (long k = 1; static_cast<float>(k) <= bound; ++k) {
        if (timeUp && timeUp()) {
            cutShort = true;
            break;
        }
        processEvents();
        write(read() - StepTwips);
        ++passes;
        if (read() <= ThresholdTwips) {
            collapsed = true;
            break;
        }
    }
    return passes;
}

} // namespace

ClosingPasses RunClosingAnimation(WindowOuterSize& window, const std::function<void()>& processEvents,
                                  const std::function<bool()>& timeUp)
{
    ClosingPasses passes;
    passes.heightPasses = ShrinkLoop([&] { return window.Height(); }, [&](float h) { window.SetHeight(h); },
                                     processEvents, timeUp, passes.heightCollapsed, passes.cutShort);
    if (passes.cutShort)
        return passes;
    window.SetHeight(StripHeightTwips);
    passes.widthPasses = ShrinkLoop([&] { return window.Width(); }, [&](float w) { window.SetWidth(w); },
                                    processEvents, timeUp, passes.widthCollapsed, passes.cutShort);
    return passes;
}

} // namespace glypher::shell
