// DrawIndex's range and boundaries, the fixed-sequence source that the other
// tests rely on, and the reseeding of the real generator.
#include <gtest/gtest.h>

#include <cmath>
#include <set>
#include <stdexcept>
#include <vector>

#include "glypher/Random.hpp"
#include "support/SequenceRandom.hpp"

namespace glypher {
namespace {

using test::SequenceRandom;
using test::ValueForIndex;

// Pins how DrawIndex maps a uniform r in [0, 1) to a whole number from 1 to n, by handing it exact
// floats through SequenceRandom. The boundary tests depend on that source replaying its values in
// order, so its replay, its log and its refusal of bad values have tests of their own. The last
// group runs PseudoRandom, with a clock function passed in where time has to stand still, and
// checks that reseeding gives new streams, that a fixed seed repeats them, and that the outputs
// lie on a 24-bit grid.
constexpr float LargestBelowOne = 0x1.fffffep-1f;

TEST(DrawIndexTest, LargestFloatBelowOneGivesExactlyN)
{
    // Ties the constant, 1 - 2^-24, to what nextafter yields, since other tests use both forms for
    // the top of the range.
    ASSERT_EQ(std::nextafter(1.0f, 0.0f), LargestBelowOne);
    for (int n = 3; n <= 28; ++n) {
        SequenceRandom random({std::nextafter(1.0f, 0.0f)});
        EXPECT_EQ(DrawIndex(random, n), n) << "n = " << n;
    }
}

TEST(DrawIndexTest, ZeroGivesOne)
{
    for (int n = 3; n <= 28; ++n) {
        SequenceRandom random({0.0f});
        EXPECT_EQ(DrawIndex(random, n), 1) << "n = " << n;
    }
}

TEST(DrawIndexTest, EachValueOwnsTheInterval)
{
    // Around every boundary v / n: the largest float below it gives v, the
    // float at or above it gives v + 1 (the product taken exactly).
    for (int n = 3; n <= 28; ++n) {
        for (int v = 1; v < n; ++v) {
            // The rounded quotient can fall on either side of the true v / n, so it is only a
            // starting point.
            float below = static_cast<float>(static_cast<double>(v) / n);
            // A 24-bit float times a number up to 28 fits a double exactly, so this comparison has
            // no rounding. For v = 1 and n = 4 the start 0.25 gives 1 >= 1, and one step down is
            // taken.
            while (static_cast<double>(below) * n >= v)
                below = std::nextafter(below, 0.0f);
            // No float lies between these two, so together they pin the boundary without a gap.
            const float above = std::nextafter(below, 1.0f);
            SequenceRandom random({below, above, ValueForIndex(v, n)});
            EXPECT_EQ(DrawIndex(random, n), v) << "below " << v << "/" << n;
            EXPECT_EQ(DrawIndex(random, n), v + 1) << "at " << v << "/" << n;
            EXPECT_EQ(DrawIndex(random, n), v) << "ValueForIndex(" << v << ", " << n << ")";
        }
        // The last value has no upper boundary inside the range, so the inner loop stops at n - 1
        // and n is checked here.
        SequenceRandom last({ValueForIndex(n, n)});
        EXPECT_EQ(DrawIndex(last, n), n);
    }
}

TEST(DrawIndexTest, EveryGeneratorOutputNearTheTopStaysInRange)
{
    // The real generator hands out k / 2^24; the top ones are where a
    // single-precision product would round up to n.
    for (int n = 3; n <= 28; ++n) {
        // These k fit a float's 24-bit significand and the factor is a power of two, so r is
        // exactly k / 2^24.
        for (int k = (1 << 24) - 64; k < (1 << 24); ++k) {
            SequenceRandom random({static_cast<float>(k) * 0x1.0p-24f});
            const int v = DrawIndex(random, n);
            ASSERT_GE(v, 1);
            ASSERT_LE(v, n) << "k = " << k << ", n = " << n;
        }
    }
}

TEST(SequenceRandomTest, ReplaysInOrderAndStartsAgainAtTheEnd)
{
    SequenceRandom random({0.25f, 0.5f, 0.75f});
    const std::vector<float> expected {0.25f, 0.5f, 0.75f, 0.25f, 0.5f};
    for (float r : expected)
        EXPECT_EQ(random.NextUniform(), r);
    random.Reseed();
    random.Reseed();
    EXPECT_EQ(random.Draws(), 5);
    EXPECT_EQ(random.Reseeds(), 2);
    // Five draws from three values leave the position at 5 mod 3 = 2, which is 0.75; a rewind
    // would give 0.25.
    EXPECT_EQ(random.NextUniform(), 0.75f) << "reseeding does not rewind";
    EXPECT_EQ(random.Log(), "DDDDDRRD") << "the log keeps the order of reseeds and draws";
}

TEST(SequenceRandomTest, RefusesValuesOutsideTheUnitInterval)
{
    EXPECT_THROW(SequenceRandom({}), std::invalid_argument);
    EXPECT_THROW(SequenceRandom({1.0f}), std::invalid_argument);
    EXPECT_THROW(SequenceRandom({0.5f, -0.25f}), std::invalid_argument);
    // NaN compares false with both bounds, so a check written as r < 0 or r >= 1 would let it
    // pass.
    EXPECT_THROW(SequenceRandom({std::nanf("")}), std::invalid_argument);
    EXPECT_NO_THROW(SequenceRandom({0.0f, LargestBelowOne}));
}

// Takes the next values without reseeding, so the caller decides where a stream begins; each call
// moves the generator on.
std::vector<float> Stream(RandomSource& random, int length)
{
    std::vector<float> values;
    for (int i = 0; i < length; ++i)
        values.push_back(random.NextUniform());
    return values;
}

TEST(PseudoRandomTest, ReseedsWithinOneClockTickGiveDifferentStreams)
{
    // A clock that never moves: only the reseed itself can make the streams differ.
    PseudoRandom random([] { return std::uint64_t {1'700'000'000'000'000'000}; });
    std::set<std::vector<float>> streams;
    std::set<float> firstValues;
    constexpr int Reseeds = 2000;
    for (int i = 0; i < Reseeds; ++i) {
        random.Reseed();
        // Four values are compared as one key because single first values may coincide by chance:
        // 2000 draws among 2^24 give about 0.12 colliding pairs on average.
        const std::vector<float> stream = Stream(random, 4);
        streams.insert(stream);
        firstValues.insert(stream.front());
    }
    EXPECT_EQ(streams.size(), static_cast<std::size_t>(Reseeds));
    // 2000 values among 2^24: a handful of collisions at most, never a repeating cycle.
    EXPECT_GT(firstValues.size(), static_cast<std::size_t>(Reseeds - 20));
}

TEST(PseudoRandomTest, TwoClockSeededGeneratorsMadeTogetherDiffer)
{
    // Both may read the same clock tick, and their streams must differ even then.
    PseudoRandom first;
    PseudoRandom second;
    std::vector<float> a, b;
    for (int i = 0; i < 8; ++i) {
        a.push_back(first.NextUniform());
        b.push_back(second.NextUniform());
    }
    EXPECT_NE(a, b);
}

TEST(PseudoRandomTest, FixedSeedIsReproducibleAcrossReseeds)
{
    auto run = [](std::uint64_t seed) {
        PseudoRandom random = PseudoRandom::FromFixedSeed(seed);
        std::vector<float> values;
        for (int i = 0; i < 10; ++i) {
            // Reseeding ten times inside the run shows that the new streams follow from the fixed
            // seed and not from the clock.
            random.Reseed();
            for (float r : Stream(random, 5))
                values.push_back(r);
        }
        return values;
    };
    EXPECT_EQ(run(42), run(42));
    EXPECT_NE(run(42), run(43));
    EXPECT_NE(run(0), run(1));
}

TEST(PseudoRandomTest, ClockBaseFeedsTheSeed)
{
    std::uint64_t clock = 1000;
    PseudoRandom a([&clock] { return clock; });
    // The two clocks differ by a single unit, and that alone must change the stream.
    PseudoRandom b([&clock] { return clock + 1; });
    EXPECT_NE(Stream(a, 4), Stream(b, 4));
}

TEST(PseudoRandomTest, ValuesLieInTheUnitIntervalOnTheTwentyFourBitGrid)
{
    PseudoRandom random;
    for (int i = 0; i < 100000; ++i) {
        if (i % 1000 == 0)
            random.Reseed();
        const float r = random.NextUniform();
        ASSERT_GE(r, 0.0f);
        ASSERT_LT(r, 1.0f);
        // Scaling by a power of two is exact, so a value finer than 1 / 2^24 would keep a fraction
        // here.
        const float scaled = r * 0x1.0p24f;
        ASSERT_EQ(scaled, std::floor(scaled)) << r;
    }
}

} // namespace
} // namespace glypher
