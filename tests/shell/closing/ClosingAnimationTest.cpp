// The closing animation's loops on fake windows: one that takes every size
// asked for, one held at a minimum size, one pushed back by its window
// manager, and one resized by a handler that runs between passes.
#include <gtest/gtest.h>

#include <cmath>
#include <functional>
#include <vector>

#include "closing/ClosingAnimation.hpp"

using namespace glypher::shell;

namespace {

// Takes the size asked for, kept above optional minimums; records every request.
class FakeWindow final : public WindowOuterSize {
public:
    FakeWindow(float height, float width, float minHeight = 0, float minWidth = 0)
        : height_(height), width_(width), minHeight_(minHeight), minWidth_(minWidth) {}

    float Height() override { return height_; }
    float Width() override { return width_; }
    void SetHeight(float twips) override
    {
        heightRequests.push_back(twips);
        height_ = std::max(twips, minHeight_);
        if (onSet)
            onSet(*this);
    }
    void SetWidth(float twips) override
    {
        widthRequests.push_back(twips);
        width_ = std::max(twips, minWidth_);
        if (onSet)
            onSet(*this);
    }
    void Force(float height, float width)
    {
        height_ = height;
        width_ = width;
    }

    std::vector<float> heightRequests;
    std::vector<float> widthRequests;
    std::function<void(FakeWindow&)> onSet;

private:
    float height_, width_, minHeight_, minWidth_;
};

struct CountingPump {
    int calls = 0;
    std::function<void()> Get()
    {
        return [this] { ++calls; };
    }
};

TEST(ClosingAnimation, WindowThatShrinksAsAskedLeavesHeightLoopAtPass99)
{
    FakeWindow window(1000, 5190);
    CountingPump pump;
    const ClosingPasses passes = RunClosingAnimation(window, pump.Get());

    EXPECT_EQ(passes.heightPasses, 99);
    EXPECT_TRUE(passes.heightCollapsed);
    // 99 steps of 10, then the strip of 30 (not the 10 the loop stopped at).
    ASSERT_EQ(window.heightRequests.size(), 100u);
    EXPECT_FLOAT_EQ(window.heightRequests[98], 10.0f);
    EXPECT_FLOAT_EQ(window.heightRequests.back(), 30.0f);
    EXPECT_FLOAT_EQ(window.Height(), 30.0f);
    // 5190 - 10 k <= 11 first at k = 518 (read back 10).
    EXPECT_EQ(passes.widthPasses, 518);
    EXPECT_TRUE(passes.widthCollapsed);
    EXPECT_FLOAT_EQ(window.Width(), 10.0f);
    // Events are processed once at the start of every pass.
    EXPECT_EQ(pump.calls, 99 + 518);
}

TEST(ClosingAnimation, WindowHeldAtMinimumSizeRunsEveryBoundedPass)
{
    struct Case {
        float height, width, minHeight, minWidth;
        long heightPasses, widthPasses;
    };
    const Case cases[] = {
        {2415, 5205, 390, 1800, 1207, 2602}, // a titled window with a frame: bounds 1207.5 and 2602.5
        {1000, 1000, 500, 500, 500, 500},    // whole bounds: the last pass is the one equal to the bound
        {30, 25, 20, 20, 15, 12},            // held just above the threshold
        {1.5f, 1.9f, 2, 2, 0, 0},            // bound below 1: no pass at all
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(testing::Message() << c.height << " x " << c.width);
        FakeWindow window(c.height, c.width, c.minHeight, c.minWidth);
        CountingPump pump;
        const ClosingPasses passes = RunClosingAnimation(window, pump.Get());
        EXPECT_EQ(passes.heightPasses, c.heightPasses);
        EXPECT_EQ(passes.widthPasses, c.widthPasses);
        EXPECT_FALSE(passes.heightCollapsed);
        EXPECT_FALSE(passes.widthCollapsed);
        EXPECT_EQ(pump.calls, c.heightPasses + c.widthPasses);
        // The strip is still asked for after a height loop that ran out of passes.
        ASSERT_FALSE(window.heightRequests.empty());
        EXPECT_FLOAT_EQ(window.heightRequests.back(), 30.0f);
    }
}

TEST(ClosingAnimation, ThresholdIsStrict)
{
    struct Case {
        float height;
        long heightPasses;
        bool collapsed;
    };
    // 21 reads back 11 after one step: stop. 21.5 reads back 11.5: go on, 1.5 stops pass 2.
    const Case cases[] = {{21.0f, 1, true}, {21.5f, 2, true}, {22.0f, 2, true}, {20.0f, 1, true}};
    for (const Case& c : cases) {
        SCOPED_TRACE(c.height);
        FakeWindow window(c.height, 5000);
        CountingPump pump;
        const ClosingPasses passes = RunClosingAnimation(window, pump.Get());
        EXPECT_EQ(passes.heightPasses, c.heightPasses);
        EXPECT_EQ(passes.heightCollapsed, c.collapsed);
    }
    FakeWindow exact(5000, 21.0f);
    CountingPump pump;
    EXPECT_EQ(RunClosingAnimation(exact, pump.Get()).widthPasses, 1);
    FakeWindow above(5000, 21.5f);
    EXPECT_EQ(RunClosingAnimation(above, pump.Get()).widthPasses, 2);
}

TEST(ClosingAnimation, ReadsTheSizeBackInsteadOfTrustingTheRequest)
{
    // A window manager that pushes every fifth request back up by a pixel (15 twips).
    FakeWindow window(1000, 1000);
    std::vector<float> heightBefore;
    int sets = 0;
    window.onSet = [&](FakeWindow& w) {
        if (++sets % 5 == 0)
            w.Force(w.Height() + 15, w.Width() + 15);
    };
    FakeWindow* fake = &window;
    const ClosingPasses passes = RunClosingAnimation(window, [&] { heightBefore.push_back(fake->Height()); });
    ASSERT_EQ(heightBefore.size(), static_cast<std::size_t>(passes.heightPasses + passes.widthPasses));
    // Every request is the size really there at that pass, less one step.
    for (long k = 0; k < passes.heightPasses; ++k)
        EXPECT_FLOAT_EQ(window.heightRequests[static_cast<std::size_t>(k)], heightBefore[static_cast<std::size_t>(k)] - 10);
    // Pushed back, it needs more than the 99 passes of a window that obeys,
    // and still collapses within its bound.
    EXPECT_GT(passes.heightPasses, 99);
    EXPECT_TRUE(passes.heightCollapsed);
    EXPECT_TRUE(passes.widthCollapsed);
}

TEST(ClosingAnimation, SizeChangedBetweenPassesIsTakenIntoAccount)
{
    // A handler inside the event processing grows the window back once, at pass 50.
    FakeWindow window(1000, 100);
    int calls = 0;
    const ClosingPasses passes = RunClosingAnimation(window, [&] {
        if (++calls == 50)
            window.Force(2000, window.Width());
    });
    // Bound stays 500 (fixed before the first pass); from 2000 at pass 50,
    // the height reads 10 after pass 50 + 198 = 248.
    EXPECT_EQ(passes.heightPasses, 248);
    EXPECT_TRUE(passes.heightCollapsed);
    // Width 100 collapses at pass 9 (read back 10).
    EXPECT_EQ(passes.widthPasses, 9);
}

TEST(ClosingAnimation, BoundIsFixedBeforeTheFirstPass)
{
    // Growing the window during the loop does not give it more passes.
    FakeWindow window(100, 100, 1000, 1000);
    const ClosingPasses passes = RunClosingAnimation(window, [] {});
    EXPECT_EQ(passes.heightPasses, 50);
    // The width is read once the strip is asked for: still 100, as it was
    // never set, so its bound is 50 although the window is 1000 wide after one pass.
    EXPECT_EQ(passes.widthPasses, 50);
}

} // namespace

namespace {

// A clock that runs out after a given number of questions: the animation asks
// it once before each pass.
struct PassClock {
    long left;
    long asked = 0;
    std::function<bool()> Get()
    {
        return [this] { return ++asked > left; };
    }
};

TEST(ClosingAnimation, TimeUpStopsThePassesAndTheRequests)
{
    struct Case {
        const char* what;
        float minHeight, minWidth;
        long passesAllowed;
        long heightPasses, widthPasses;
        bool stripAsked, cut;
    };
    // A 1000 x 800 window: as asked it collapses at height pass 99 then width
    // pass 79; held at 200 x 300 it would run 500 + 400 passes.
    const Case cases[] = {
        {"cut in the height loop", 0, 0, 40, 40, 0, false, true},
        {"cut at the first pass", 0, 0, 0, 0, 0, false, true},
        {"cut in the width loop", 200, 300, 520, 500, 20, true, true},
        {"time enough: the course as without a clock", 0, 0, 1000000, 99, 79, true, false},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        FakeWindow window(1000, 800, c.minHeight, c.minWidth);
        CountingPump pump;
        PassClock clock {c.passesAllowed};
        const ClosingPasses passes = RunClosingAnimation(window, pump.Get(), clock.Get());
        EXPECT_EQ(passes.heightPasses, c.heightPasses);
        EXPECT_EQ(passes.widthPasses, c.widthPasses);
        const long made = c.heightPasses + c.widthPasses;
        EXPECT_EQ(passes.cutShort, c.cut);
        // Nothing happens after the clock ran out: no event processing, no
        // request, and the strip only when the height loop was over.
        EXPECT_EQ(pump.calls, made);
        EXPECT_EQ(window.heightRequests.size(), static_cast<std::size_t>(c.heightPasses + (c.stripAsked ? 1 : 0)));
        EXPECT_EQ(window.widthRequests.size(), static_cast<std::size_t>(c.widthPasses));
        if (c.stripAsked) {
            EXPECT_EQ(window.heightRequests.back(), 30.0f);
        }
    }
}

} // namespace
