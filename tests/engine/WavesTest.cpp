// The wave catalogue checked character for character against the texts as
// they are written (the table holds them as code points, so a look-alike
// typed into either side shows up), the mirror rule that most right texts
// follow, MirrorOf's exact look-up, and the wave action through fixed draws.
#include <gtest/gtest.h>

#include <cstdint>
#include <map>
#include <set>

#include "glypher/Waves.hpp"
#include "support/SequenceRandom.hpp"
#include "support/TestTexts.hpp"

namespace glypher {
namespace {

using test::Repeat;
using test::SequenceRandom;
using test::ValueForIndex;

// The left text read backwards with each bracket, slash, accent or guillemet
// turned the other way.
Text Mirror(TextView left)
{
    // Each pair is entered in both directions, since a left text may contain either form.
    // Characters missing from the map, such as "^" and "~", are kept as they are.
    static const std::map<char32_t, char32_t> turned {
        {U'(', U')'}, {U')', U'('}, {U'<', U'>'}, {U'>', U'<'}, {U'[', U']'}, {U']', U'['}, {U'{', U'}'},
        {U'}', U'{'}, {U'/', U'\\'}, {U'\\', U'/'}, {U'`', U'´'}, {U'´', U'`'}, {U'»', U'«'}, {U'«', U'»'},
    };
    Text mirror;
    // Pair 17 shows both steps: ><((((°> read backwards is >°((((<>, and turning each bracket
    // gives <°))))><.
    for (auto it = left.rbegin(); it != left.rend(); ++it) {
        const auto found = turned.find(*it);
        mirror.push_back(found == turned.end() ? *it : found->second);
    }
    return mirror;
}

// How a row's right text is obtained: computed from the left, equal to it, or written out because
// neither rule fits.
enum class RightIs { Mirror, Same, Given };

// The number counts from 1. The lengths are stated apart from the texts, so a character lost from
// both the table and the case still shows up.
struct WaveCase {
    int number;
    Text left;
    RightIs rightIs;
    std::size_t leftLength;
    std::size_t rightLength;
    Text givenRight = {}; // only for RightIs::Given
};

std::vector<WaveCase> WaveCases()
{
    using enum RightIs;
    // Pair 18 needs its right text written out because Mirror does not exchange "^" and "v": after
    // the fifteen dashes a mirror would start with ^v, while the right text has v^. The left
    // counts 16 + 9 + 2 + 15 = 42 characters.
    const Text wave18Left = Text(U"-----^v---^v----") + Repeat(U"v^-", 3) + U"v^" + Repeat(U"-", 15);
    const Text wave18Right = Repeat(U"-", 15) + U"v^---v^----" + Repeat(U"^v-", 3) + U"^v-----";
    // Pair 1 is the one row whose sides differ in length: its right text has an extra "." before
    // the last "_", and it keeps the accent that a mirror would turn.
    return {
        {1, U"_¸,.»¬=æ¤º²°`¯", Given, 14, 15, U"¯`°²º¤æ=¬«.,¸._"},
        {2, U"(¯`·.¸¸.·´¯`·.¸", Mirror, 15, 15},
        {3, U"'¯`·.¸¸.->", Mirror, 10, 10},
        {4, U"(¯`·.¸(¯`·.¸", Mirror, 12, 12},
        {5, U"¯°º¤øÅø¤º°¯", Same, 11, 11},
        {6, U"_.,-¤~°~¤-»§", Mirror, 12, 12},
        {7, U"¸,¿o©º°¨¨°º©o¿,¸", Same, 16, 16},
        {8, U"¨¨°º©o¿,,¿o©º°¨¨°º©", Mirror, 19, 19},
        {9, U"_.-~-.", Mirror, 6, 6},
        {10, U"°··-.-.,,.-··°´¯`-··-]>", Mirror, 23, 23},
        {11, U"(¯`·.¸¸.·^·.¸¸.·^--->", Mirror, 21, 21},
        {12, U"(_/¯\\_.:-->", Mirror, 11, 11},
        {13, U"_.:¤'°'¤:._.:¤'°'¤:._.:¤'°'¤:._", Same, 31, 31},
        {14, U"(¯`·.¸¸.·´¯`·-»", Mirror, 15, 15},
        {15, U"(¯\\\\_//¯\\\\_//¯`·.¸¸.->", Mirror, 22, 22},
        {16, U"(¯\\\\//\\\\//¯`·.¸¸.->", Mirror, 19, 19},
        {17, U"><((((°>", Mirror, 8, 8},
        {18, wave18Left, Given, 42, 42, wave18Right},
        {19, U"@xxx{" + Repeat(U":", 25) + U">", Mirror, 31, 31},
        {20, U"©@®@/\\/\\@il", Same, 11, 11},
        {21, U"|¯\\\\_//¯\\\\_//¯\\\\_//¯|", Same, 21, 21},
    };
}

class WavePairTest : public ::testing::TestWithParam<WaveCase> {
protected:
    // Derives the right text from the case alone, never from WaveTable, so the tests compare two
    // independent sources.
    Text ExpectedRight() const
    {
        switch (GetParam().rightIs) {
        case RightIs::Mirror: return Mirror(GetParam().left);
        case RightIs::Same: return GetParam().left;
        case RightIs::Given: return GetParam().givenRight;
        }
        return {};
    }
};

TEST_P(WavePairTest, TableHoldsTheExactCodePointsAndLengths)
{
    const WaveCase& c = GetParam();
    // Pair numbers start at 1 and table positions at 0, so pair 21 is at position 20.
    const WavePair& pair = WaveTable.at(static_cast<std::size_t>(c.number - 1));
    EXPECT_EQ(pair.Left, c.left);
    EXPECT_EQ(pair.Right, ExpectedRight());
    EXPECT_EQ(pair.Left.size(), c.leftLength);
    EXPECT_EQ(pair.Right.size(), c.rightLength);
    if (c.rightIs == RightIs::Given) {
        // Guards the case list: a written-out text that turned out to be the mirror image after
        // all would be listed under the wrong rule.
        EXPECT_NE(Mirror(c.left), ExpectedRight()) << "pair " << c.number << " is listed as no mirror image";
    }
    for (const char32_t ch : Text(pair.Left) + Text(pair.Right)) {
        EXPECT_LT(static_cast<std::uint32_t>(ch), 0x100u) << "pair " << c.number << ": Latin-1 only";
    }
}

TEST_P(WavePairTest, MirrorOfTheLeftGivesTheRight)
{
    const auto partner = MirrorOf(GetParam().left);
    ASSERT_TRUE(partner.has_value());
    EXPECT_EQ(Text(*partner), ExpectedRight());
}

// The look-up must compare whole texts. Added spaces, a missing first or last character, a doubled
// last one and a single changed character must each find nothing.
TEST_P(WavePairTest, NearMissesOfTheLeftMatchNothing)
{
    const Text left = GetParam().left;
    Text changedFirst = left;
    // Falls back to "$" when the text already starts with "#", since the replacement must differ
    // from the original.
    changedFirst[0] = changedFirst[0] == U'#' ? U'$' : U'#';
    Text changedLast = left;
    changedLast.back() = U'#';
    for (const Text& nearMiss : {left + U" ", U" " + left, left.substr(0, left.size() - 1), left.substr(1),
                                 left + left.back(), changedFirst, changedLast}) {
        EXPECT_FALSE(MirrorOf(nearMiss).has_value()) << "pair " << GetParam().number << ": " << ::testing::PrintToString(nearMiss);
    }
}

// The look-up goes from left to right only. The right of pair 9, .-~-._, finds nothing, while pair
// 5 reads the same on both sides and finds itself. This also shows that no right text is the left
// of another pair.
TEST_P(WavePairTest, RightTextIsFoundOnlyWhenItIsAlsoTheLeft)
{
    const auto found = MirrorOf(ExpectedRight());
    if (GetParam().rightIs == RightIs::Same) {
        ASSERT_TRUE(found.has_value());
        EXPECT_EQ(Text(*found), GetParam().left);
    } else {
        EXPECT_FALSE(found.has_value());
    }
}

// Drawing index n out of WaveCount must select pair n, with one seeding and one draw. An empty
// message still gets both separating spaces, so two spaces then stand between the ornaments.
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

// MirrorOf searches by the left text, so two pairs sharing one would make the answer ambiguous.
// The set drops duplicates, which would leave it smaller than WaveCount.
TEST(WaveTableTest, LeftTextsAreAllDifferent)
{
    std::set<Text> lefts;
    for (const WavePair& pair : WaveTable)
        lefts.insert(Text(pair.Left));
    EXPECT_EQ(lefts.size(), static_cast<std::size_t>(WaveCount));
}

// The look-up neither trims spaces nor ignores case nor accepts look-alike characters, and an
// empty text finds nothing.
TEST(MirrorOfTest, MissesTheTextsThatAreNoLeftWave)
{
    const Text misses[] = {
        U"<°))))><", // the right of pair 17
        U"Text3",
        U"Text4",
        U"#07",
        U":-)",
        U"",
        U" ",
        U"><((((°> ", // pair 17 with a trailing space
        U"@XXX{" + Repeat(U":", 25) + U">", // pair 19 with capital X
        U"@xxx{" + Repeat(U":", 24) + U">", // pair 19 one colon short
        U"><((((o>", // a small o for the degree sign
    };
    for (const Text& text : misses)
        EXPECT_FALSE(MirrorOf(text).has_value()) << ::testing::PrintToString(text);
}

// The single value repeats, so both calls draw pair 17. The ornament does not change the second
// time, but the result must still be built with the new message; leaving early on an unchanged
// ornament could keep the old one.
TEST(AddWavesTest, RedrawingTheHeldWaveStillRecomposesWithTheCurrentMessage)
{
    DecorationState state;
    state.SetMessage(U"avant");
    SequenceRandom random({ValueForIndex(17, WaveCount)});
    AddWaves(state, random);
    state.SetMessage(U"après");
    AddWaves(state, random);
    EXPECT_EQ(state.Result(), U"><((((°> après <°))))><");
}

// Pair 1 replaces the ornament set by hand, then pair 9 replaces both sides of pair 1, so nothing
// of either may remain in the result.
TEST(AddWavesTest, ReplacesAnyEarlierLeftOrnamentAndRightPartner)
{
    DecorationState state;
    state.SetMessage(U"m");
    state.SetLeftOrnament(U":-)");
    // The second call gets the second value although each call sets the seed again: reseeding this
    // source is counted but does not rewind its sequence.
    SequenceRandom random({ValueForIndex(1, WaveCount), ValueForIndex(9, WaveCount)});
    AddWaves(state, random);
    AddWaves(state, random);
    EXPECT_EQ(state.Result(), U"_.-~-. m .-~-._");
    EXPECT_EQ(random.Reseeds(), 2);
}

} // namespace
} // namespace glypher
