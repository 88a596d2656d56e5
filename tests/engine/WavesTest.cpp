// The wave catalogue checked code point by code point against the hexadecimal
// lists, MirrorOf's exact look-up, and the wave action through fixed draws.
#include <gtest/gtest.h>

#include <set>

#include "EngineTestSupport.hpp"
#include "glypher/Waves.hpp"

namespace glypher {
namespace {

using test::Hex;
using test::Repeat;

struct WaveCase {
    int number;
    Text left;
    Text right;
    std::size_t leftLength;
    std::size_t rightLength;
};

// An empty right means "the same text as the left".
std::vector<WaveCase> WaveCases()
{
    const Text wave18Left = Text(U"-----^v---^v----") + Repeat(U"v^-", 3) + U"v^" + Repeat(U"-", 15);
    const Text wave18Right = Repeat(U"-", 15) + U"v^---v^----" + Repeat(U"^v-", 3) + U"^v-----";
    const Text wave19Left = U"@xxx{" + Repeat(U":", 25) + U">";
    const Text wave19Right = U"<" + Repeat(U":", 25) + U"}xxx@";
    return {
        {1, Hex("5F B8 2C 2E BB AC 3D E6 A4 BA B2 B0 60 AF"),
         Hex("AF 60 B0 B2 BA A4 E6 3D AC AB 2E 2C B8 2E 5F"), 14, 15},
        {2, Hex("28 AF 60 B7 2E B8 B8 2E B7 B4 AF 60 B7 2E B8"),
         Hex("B8 2E B7 B4 AF 60 B7 2E B8 B8 2E B7 B4 AF 29"), 15, 15},
        {3, Hex("27 AF 60 B7 2E B8 B8 2E 2D 3E"), Hex("3C 2D 2E B8 B8 2E B7 B4 AF 27"), 10, 10},
        {4, Hex("28 AF 60 B7 2E B8 28 AF 60 B7 2E B8"), Hex("B8 2E B7 B4 AF 29 B8 2E B7 B4 AF 29"), 12, 12},
        {5, Hex("AF B0 BA A4 F8 C5 F8 A4 BA B0 AF"), {}, 11, 11},
        {6, Hex("5F 2E 2C 2D A4 7E B0 7E A4 2D BB A7"), Hex("A7 AB 2D A4 7E B0 7E A4 2D 2C 2E 5F"), 12, 12},
        {7, Hex("B8 2C BF 6F A9 BA B0 A8 A8 B0 BA A9 6F BF 2C B8"), {}, 16, 16},
        {8, Hex("A8 A8 B0 BA A9 6F BF 2C 2C BF 6F A9 BA B0 A8 A8 B0 BA A9"),
         Hex("A9 BA B0 A8 A8 B0 BA A9 6F BF 2C 2C BF 6F A9 BA B0 A8 A8"), 19, 19},
        {9, U"_.-~-.", U".-~-._", 6, 6},
        {10, Hex("B0 B7 B7 2D 2E 2D 2E 2C 2C 2E 2D B7 B7 B0 B4 AF 60 2D B7 B7 2D 5D 3E"),
         Hex("3C 5B 2D B7 B7 2D B4 AF 60 B0 B7 B7 2D 2E 2C 2C 2E 2D 2E 2D B7 B7 B0"), 23, 23},
        {11, Hex("28 AF 60 B7 2E B8 B8 2E B7 5E B7 2E B8 B8 2E B7 5E 2D 2D 2D 3E"),
         Hex("3C 2D 2D 2D 5E B7 2E B8 B8 2E B7 5E B7 2E B8 B8 2E B7 B4 AF 29"), 21, 21},
        {12, Hex("28 5F 2F AF 5C 5F 2E 3A 2D 2D 3E"), Hex("3C 2D 2D 3A 2E 5F 2F AF 5C 5F 29"), 11, 11},
        {13, Hex("5F 2E 3A A4 27 B0 27 A4 3A 2E 5F 2E 3A A4 27 B0 27 A4 3A 2E 5F 2E 3A A4 27 B0 27 A4 3A 2E 5F"), {},
         31, 31},
        {14, Hex("28 AF 60 B7 2E B8 B8 2E B7 B4 AF 60 B7 2D BB"),
         Hex("AB 2D B7 B4 AF 60 B7 2E B8 B8 2E B7 B4 AF 29"), 15, 15},
        {15, Hex("28 AF 5C 5C 5F 2F 2F AF 5C 5C 5F 2F 2F AF 60 B7 2E B8 B8 2E 2D 3E"),
         Hex("3C 2D 2E B8 B8 2E B7 B4 AF 5C 5C 5F 2F 2F AF 5C 5C 5F 2F 2F AF 29"), 22, 22},
        {16, Hex("28 AF 5C 5C 2F 2F 5C 5C 2F 2F AF 60 B7 2E B8 B8 2E 2D 3E"),
         Hex("3C 2D 2E B8 B8 2E B7 B4 AF 5C 5C 2F 2F 5C 5C 2F 2F AF 29"), 19, 19},
        {17, Hex("3E 3C 28 28 28 28 B0 3E"), Hex("3C B0 29 29 29 29 3E 3C"), 8, 8},
        {18, wave18Left, wave18Right, 42, 42},
        {19, wave19Left, wave19Right, 31, 31},
        {20, Hex("A9 40 AE 40 2F 5C 2F 5C 40 69 6C"), {}, 11, 11},
        {21, Hex("7C AF 5C 5C 5F 2F 2F AF 5C 5C 5F 2F 2F AF 5C 5C 5F 2F 2F AF 7C"), {}, 21, 21},
    };
}

class WavePairTest : public ::testing::TestWithParam<WaveCase> {
protected:
    Text ExpectedRight() const { return GetParam().right.empty() ? GetParam().left : GetParam().right; }
};

TEST_P(WavePairTest, TableHoldsTheExactCodePointsAndLengths)
{
    const WaveCase& c = GetParam();
    const WavePair& pair = WaveTable.at(static_cast<std::size_t>(c.number - 1));
    EXPECT_EQ(pair.Left, c.left);
    EXPECT_EQ(pair.Right, ExpectedRight());
    EXPECT_EQ(pair.Left.size(), c.leftLength);
    EXPECT_EQ(pair.Right.size(), c.rightLength);
}

TEST_P(WavePairTest, MirrorOfTheLeftGivesTheRight)
{
    const auto partner = MirrorOf(GetParam().left);
    ASSERT_TRUE(partner.has_value());
    EXPECT_EQ(Text(*partner), ExpectedRight());
}

TEST_P(WavePairTest, NearMissesOfTheLeftMatchNothing)
{
    const Text left = GetParam().left;
    Text changedFirst = left;
    changedFirst[0] = changedFirst[0] == U'#' ? U'$' : U'#';
    Text changedLast = left;
    changedLast.back() = U'#';
    for (const Text& nearMiss : {left + U" ", U" " + left, left.substr(0, left.size() - 1), left.substr(1),
                                 left + left.back(), changedFirst, changedLast}) {
        EXPECT_FALSE(MirrorOf(nearMiss).has_value()) << "pair " << GetParam().number << ": " << ::testing::PrintToString(nearMiss);
    }
}

TEST_P(WavePairTest, RightTextIsFoundOnlyWhenItIsAlsoTheLeft)
{
    const auto found = MirrorOf(ExpectedRight());
    if (GetParam().right.empty()) {
        ASSERT_TRUE(found.has_value());
        EXPECT_EQ(Text(*found), GetParam().left);
    } else {
        EXPECT_FALSE(found.has_value());
    }
}

TEST_P(WavePairTest, DrawnValueGivesThisPairAroundTheMessage)
{
    const WaveCase& c = GetParam();
    for (const Text& message : {Text(U"salut"), Text()}) {
        DecorationState state;
        state.SetMessage(message);
        SequenceRandom random({ValueForIndex(c.number, WaveCount)});
        AddWaves(state, random);
        EXPECT_EQ(state.LeftOrnament(), c.left);
        EXPECT_EQ(state.RightOrnament(), ExpectedRight());
        EXPECT_EQ(state.Result(), c.left + U" " + message + U" " + ExpectedRight());
        EXPECT_EQ(random.Reseeds(), 1);
        EXPECT_EQ(random.Draws(), 1);
    }
}

INSTANTIATE_TEST_SUITE_P(AllPairs, WavePairTest, ::testing::ValuesIn(WaveCases()),
                         [](const auto& testCase) { return "Pair" + std::to_string(testCase.param.number); });

TEST(WaveTableTest, LeftTextsAreAllDifferent)
{
    std::set<Text> lefts;
    for (const WavePair& pair : WaveTable)
        lefts.insert(Text(pair.Left));
    EXPECT_EQ(lefts.size(), static_cast<std::size_t>(WaveCount));
}

TEST(MirrorOfTest, MissesTheTextsThatAreNoLeftWave)
{
    const Text misses[] = {
        Hex("3C B0 29 29 29 29 3E 3C"), // the right of pair 17
        U"Text3",
        U"Text4",
        U"#07",
        U":-)",
        U"",
        U" ",
        Hex("3E 3C 28 28 28 28 B0 3E 20"), // pair 17 with a trailing space
        U"@XXX{" + Repeat(U":", 25) + U">", // pair 19 with capital X
        U"@xxx{" + Repeat(U":", 24) + U">", // pair 19 one colon short
        U"><((((o>", // a small o for the degree sign
    };
    for (const Text& text : misses)
        EXPECT_FALSE(MirrorOf(text).has_value()) << ::testing::PrintToString(text);
}

TEST(AddWavesTest, RedrawingTheHeldWaveStillRecomposesWithTheCurrentMessage)
{
    DecorationState state;
    state.SetMessage(U"avant");
    SequenceRandom random({ValueForIndex(17, WaveCount)});
    AddWaves(state, random);
    state.SetMessage(U"après");
    AddWaves(state, random);
    EXPECT_EQ(state.Result(), Hex("3E 3C 28 28 28 28 B0 3E") + U" après " + Hex("3C B0 29 29 29 29 3E 3C"));
}

TEST(AddWavesTest, ReplacesAnyEarlierLeftOrnamentAndRightPartner)
{
    DecorationState state;
    state.SetMessage(U"m");
    state.SetLeftOrnament(U":-)");
    SequenceRandom random({ValueForIndex(1, WaveCount), ValueForIndex(9, WaveCount)});
    AddWaves(state, random);
    AddWaves(state, random);
    EXPECT_EQ(state.Result(), U"_.-~-. m .-~-._");
    EXPECT_EQ(random.Reseeds(), 2);
}

} // namespace
} // namespace glypher
