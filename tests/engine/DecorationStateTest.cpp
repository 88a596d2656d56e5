// The state's initial values, the reaction to every assignment of the left
// ornament, and the composition rule with its edge cases.
#include <gtest/gtest.h>

#include "glypher/DecorationState.hpp"

namespace glypher {
namespace {

// The tests' known wave pair: assigning the left text must bring in the right one.
const Text Wave17Left = U"><((((°>";
const Text Wave17Right = U"<°))))><";

// An empty result beside nonempty ornaments shows that construction does not compose; the initial
// left ornament does not count as an assignment.
TEST(DecorationStateTest, StartsWithTheInitialValuesAndAnEmptyResult)
{
    const DecorationState state;
    EXPECT_EQ(state.Message(), U"");
    EXPECT_EQ(state.Result(), U"");
    EXPECT_EQ(state.LeftOrnament(), U"Text3");
    EXPECT_EQ(state.RightOrnament(), U"Text4");
    EXPECT_EQ(state.RepeatCount(), U"1");
    EXPECT_FALSE(state.CwcMode());
}

// The message is set first because the assignment of the left ornament is what composes. The
// result already holds the partner, so the right ornament must be replaced before the texts are
// joined.
TEST(DecorationStateTest, LeftWaveBringsItsPartnerAndRecomposes)
{
    DecorationState state;
    state.SetMessage(U"coucou");
    state.SetLeftOrnament(Wave17Left);
    EXPECT_EQ(state.RightOrnament(), Wave17Right);
    EXPECT_EQ(state.Result(), Wave17Left + U" coucou " + Wave17Right);
}

struct NoWaveCase {
    const char* name;
    Text ornament;
};

class NoWaveTest : public ::testing::TestWithParam<NoWaveCase> { };

// Each text is tried from the initial state and again after a wave, because a right ornament reset
// to its initial value would pass the first half but not the second.
TEST_P(NoWaveTest, KeepsTheRightOrnamentAndComposesWithIt)
{
    DecorationState state;
    state.SetMessage(U"m");
    state.SetLeftOrnament(GetParam().ornament);
    EXPECT_EQ(state.RightOrnament(), U"Text4");
    EXPECT_EQ(state.Result(), GetParam().ornament + U" m Text4");

    // After a wave, the wave's partner stays on the right.
    state.SetLeftOrnament(Wave17Left);
    state.SetLeftOrnament(GetParam().ornament);
    EXPECT_EQ(state.RightOrnament(), Wave17Right);
    EXPECT_EQ(state.Result(), GetParam().ornament + U" m " + Wave17Right);
}

// The near misses fix that a wave is recognised only by its exact, whole left text: the right half
// of the pair, one extra space or one missing character at the front all count as ordinary text.
INSTANTIATE_TEST_SUITE_P(Texts, NoWaveTest,
                         ::testing::Values(NoWaveCase {"DrawingCode", U"#07"}, NoWaveCase {"Smiley", U":-)"},
                                           NoWaveCase {"Empty", U""},
                                           NoWaveCase {"RightOfPair17", Wave17Right},
                                           NoWaveCase {"InitialLeft", U"Text3"},
                                           NoWaveCase {"TrailingSpace", Wave17Left + U" "},
                                           NoWaveCase {"OneShort", Wave17Left.substr(1)}),
                         [](const auto& testCase) { return std::string(testCase.param.name); });

// The setter must not return early when the text is unchanged, since assigning it again is how a
// new message gets into the result.
TEST(DecorationStateTest, AssigningTheHeldTextAgainStillRecomposes)
{
    DecorationState state;
    state.SetMessage(U"one");
    state.SetLeftOrnament(U"#07");
    state.SetMessage(U"two");
    EXPECT_EQ(state.Result(), U"#07 one Text4") << "a new message alone must not recompose";
    state.SetLeftOrnament(U"#07");
    EXPECT_EQ(state.Result(), U"#07 two Text4");
}

TEST(DecorationStateTest, OtherAssignmentsTriggerNothing)
{
    DecorationState state;
    state.SetMessage(U"m");
    state.SetLeftOrnament(U"L");
    // A copy, so the comparison below is against the text as it was before the other setters ran.
    const Text before = state.Result();
    state.SetMessage(U"other");
    state.SetRightOrnament(U"R");
    state.SetRepeatCount(U"3");
    state.SetCwcMode(true);
    EXPECT_EQ(state.Result(), before);
    EXPECT_EQ(state.LeftOrnament(), U"L");
    EXPECT_EQ(state.RightOrnament(), U"R");
}

// An ordinary left ornament uses the edited text, but a wave overwrites it with its partner.
TEST(DecorationStateTest, UserEditedRightOrnamentIsUsedUntilTheNextWave)
{
    DecorationState state;
    state.SetMessage(U"m");
    state.SetRightOrnament(U"R");
    state.SetLeftOrnament(U"L");
    EXPECT_EQ(state.Result(), U"L m R");
    state.SetLeftOrnament(Wave17Left);
    EXPECT_EQ(state.RightOrnament(), Wave17Right);
}

struct ComposeCase {
    const char* name;
    Text left;
    Text message;
    Text right;
    Text expected;
};

class ComposeTest : public ::testing::TestWithParam<ComposeCase> { };

// The message comes from the state while both ornaments come from the arguments, so the stored
// ornaments must still have their initial values afterwards.
TEST_P(ComposeTest, JoinsLeftSpaceMessageSpaceRight)
{
    const ComposeCase& c = GetParam();
    DecorationState state;
    state.SetMessage(c.message);
    state.Compose(c.left, c.right);
    EXPECT_EQ(state.Result(), c.expected);
    EXPECT_EQ(state.LeftOrnament(), U"Text3") << "Compose writes only the result";
    EXPECT_EQ(state.RightOrnament(), U"Text4");
}

// Both separators are written even beside empty texts, so three empty texts give two spaces. In
// NothingTrimmed, the space after L, the separator and the two before m add up to four.
INSTANTIATE_TEST_SUITE_P(
    Cases, ComposeTest,
    ::testing::Values(ComposeCase {"Plain", U"<<", U"hi", U">>", U"<< hi >>"},
                      ComposeCase {"AllEmpty", U"", U"", U"", U"  "},
                      ComposeCase {"EmptyMessage", U"L", U"", U"R", U"L  R"},
                      ComposeCase {"EmptyLeftBeginsWithASpace", U"", U"m", U"R", U" m R"},
                      ComposeCase {"EmptyRightEndsWithASpace", U"L", U"m", U"", U"L m "},
                      ComposeCase {"NothingTrimmed", U" L ", U"  m  ", U" R ", U" L    m    R "},
                      ComposeCase {"SameTextUnmirrored", U"(-:", U"m", U"(-:", U"(-: m (-:"},
                      ComposeCase {"BeyondLatin1", U"\u20AC", U"\U0001F600", U"\u00FF", U"\u20AC \U0001F600 \u00FF"}),
    [](const auto& testCase) { return std::string(testCase.param.name); });

// The left argument refers to the result being replaced. Clearing or writing that result before
// the arguments are read would lose "L m Text4", so the new text has to be complete before it is
// stored.
TEST(DecorationStateTest, ComposeAcceptsViewsOfTheStateItself)
{
    DecorationState state;
    state.SetMessage(U"m");
    state.SetLeftOrnament(U"L");
    ASSERT_EQ(state.Result(), U"L m Text4");
    state.Compose(state.Result(), state.LeftOrnament());
    EXPECT_EQ(state.Result(), U"L m Text4 m L");
}

} // namespace
} // namespace glypher
