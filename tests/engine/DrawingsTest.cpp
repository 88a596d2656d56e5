// Both sets of drawing codes by drawn value, through the drawing action.
#include <gtest/gtest.h>

#include <cmath>

#include "glypher/Drawings.hpp"
#include "glypher/Waves.hpp"
#include "support/SequenceRandom.hpp"

namespace glypher {
namespace {

using test::SequenceRandom;
using test::ValueForIndex;

// Feeds chosen random values into AddDrawings and checks which code lands in the left ornament and
// how the result line frames the message. A parameterized test walks a table of 13 ordinary and 28
// CWC cases, where the position in the list plus one is the drawn value and ValueForIndex turns
// that value back into an r for SequenceRandom. The separate tests cover the top of the range, the
// turn inside the CWC set, a wave left over from before, and a mode switch between two actions.
struct DrawingCase {
    bool cwc;
    int value;
    Text code;
};

std::vector<DrawingCase> DrawingCases()
{
    // The order matters, as position plus one is the drawn value: 13 means #13 here but #42 in the
    // CWC list.
    const std::vector<Text> ordinary {U"#01", U"#02", U"#03", U"#04", U"#05", U"#06", U"#07",
                                      U"#08", U"#09", U"#10", U"#11", U"#12", U"#13"};
    const std::vector<Text> cwc {U"#30", U"#31", U"#32", U"#33", U"#34", U"#35", U"#36", U"#37", U"#38", U"#39",
                                 U"#40", U"#41", U"#42", U"#43", U"#44", U"#01", U"#02", U"#03", U"#04", U"#05",
                                 U"#06", U"#07", U"#08", U"#09", U"#10", U"#11", U"#12", U"#13"};
    std::vector<DrawingCase> cases;
    for (std::size_t v = 1; v <= ordinary.size(); ++v)
        cases.push_back({false, static_cast<int>(v), ordinary[v - 1]});
    for (std::size_t v = 1; v <= cwc.size(); ++v)
        cases.push_back({true, static_cast<int>(v), cwc[v - 1]});
    return cases;
}

class DrawingTest : public ::testing::TestWithParam<DrawingCase> { };

TEST_P(DrawingTest, DrawnValueGivesItsCodeOnBothSides)
{
    const DrawingCase& c = GetParam();
    // The empty message keeps both spaces of the frame, so code #01 gives #01, two spaces, #01.
    for (const Text& message : {Text(U"bonjour"), Text()}) {
        DecorationState state;
        state.SetCwcMode(c.cwc);
        state.SetMessage(message);
        // The size must match the set in use, or the same r would land on another value.
        SequenceRandom random({ValueForIndex(c.value, c.cwc ? 28 : 13)});
        AddDrawings(state, random);
        EXPECT_EQ(state.LeftOrnament(), c.code);
        EXPECT_EQ(state.Result(), c.code + U" " + message + U" " + c.code);
        EXPECT_EQ(random.Log(), "RD") << "exactly one picker runs";
    }
}

// Values 1 to 13 occur in both sets, so the prefix is what keeps the test names unique.
INSTANTIATE_TEST_SUITE_P(BothSets, DrawingTest, ::testing::ValuesIn(DrawingCases()), [](const auto& testCase) {
    return std::string(testCase.param.cwc ? "Cwc" : "Ordinary") + std::to_string(testCase.param.value);
});

TEST(AddDrawingsTest, TopOfTheRangeGivesTheLastCodeOfEachSet)
{
    for (const bool cwc : {false, true}) {
        DecorationState state;
        state.SetCwcMode(cwc);
        SequenceRandom random({std::nextafter(1.0f, 0.0f)});
        AddDrawings(state, random);
        // Value 13 of the ordinary set and value 28 of the CWC set are both "#13".
        EXPECT_EQ(state.LeftOrnament(), U"#13");
        EXPECT_EQ(random.Draws(), 1);
    }
}

TEST(AddDrawingsTest, CwcSetTurnsFromFortyFourToOneBetweenValuesFifteenAndSixteen)
{
    DecorationState state;
    state.SetCwcMode(true);
    SequenceRandom random({ValueForIndex(15, 28), ValueForIndex(16, 28)});
    AddDrawings(state, random);
    EXPECT_EQ(state.LeftOrnament(), U"#44");
    AddDrawings(state, random);
    EXPECT_EQ(state.LeftOrnament(), U"#01");
}

TEST(AddDrawingsTest, ReplacesAWaveAndLeavesItsPartnerOutOfTheResult)
{
    DecorationState state;
    state.SetMessage(U"m");
    // Setting a wave's left half also fills RightOrnament with its partner.
    state.SetLeftOrnament(Text(WaveTable[0].Left));
    SequenceRandom random({ValueForIndex(7, 13)});
    AddDrawings(state, random);
    EXPECT_EQ(state.Result(), U"#07 m #07");
    EXPECT_EQ(state.RightOrnament(), WaveTable[0].Right);
}

TEST(AddDrawingsTest, TheCheckBoxIsReadAtEachAction)
{
    DecorationState state;
    // The first r is spread over 13 values and the second over 28, because the mode changes
    // between the two actions.
    SequenceRandom random({ValueForIndex(1, 13), ValueForIndex(1, 28)});
    AddDrawings(state, random);
    EXPECT_EQ(state.LeftOrnament(), U"#01");
    state.SetCwcMode(true);
    AddDrawings(state, random);
    EXPECT_EQ(state.LeftOrnament(), U"#30");
    EXPECT_EQ(random.Reseeds(), 2);
    EXPECT_EQ(random.Draws(), 2);
}

} // namespace
} // namespace glypher
