// Every piece of the smiley by its drawn value, and the smiley action through
// fixed draws: order of the pieces, reseeds, framing.
#include <gtest/gtest.h>

#include <cmath>
#include <stdexcept>

#include "glypher/Smileys.hpp"
#include "glypher/Waves.hpp"
#include "support/SequenceRandom.hpp"

namespace glypher {
namespace {

using test::SequenceRandom;
using test::ValueForIndex;

using PieceProcedure = void (*)(DecorationState&, RandomSource&);

// One row of the piece table: the picker to run, the size of its table, the value to draw and the
// piece expected for it. The size travels with the value because ValueForIndex needs both to find
// an r that lands on that piece.
struct PieceCase {
    const char* procedure;
    PieceProcedure run;
    int n;
    int value;
    Text piece;
};

std::vector<PieceCase> PieceCases()
{
    std::vector<PieceCase> cases;
    const auto add = [&](const char* name, PieceProcedure run, int n, std::vector<Text> pieces) {
        // A list that is too short would be read past its end below, and one that is too long
        // would hide a wrong n.
        if (pieces.size() != static_cast<std::size_t>(n))
            throw std::logic_error("a piece table of the wrong size");
        for (int v = 1; v <= n; ++v)
            cases.push_back({name, run, n, v, pieces[static_cast<std::size_t>(v - 1)]});
    };
    // The brace { stands at values 3 and 14, so 17 values give 16 different eyes.
    add("Eyes", PickEyes, 17,
        {U":", U";", U"{", U"'", U"8", U"<", U">", U"|", U"B", U"[", U"p", U"P", U"]", U"{", U"}", U"O", U"("});
    // The first four noses come three times and the last four once, 12 + 4 = 16 values.
    add("Nose", AddNose, 16,
        {U"-", U"o", U"O", U"=", U"-", U"o", U"O", U"=", U"-", U"o", U"O", U"=", U"$", U"*", U"#", U"!"});
    add("Mouth", AddMouth, 13, {U")", U"(", U"D", U"|", U"o", U"O", U"x", U"X", U"p", U"P", U"/", U"\x5C", U"*"});
    // Value 11 is the empty piece, so one draw in eleven adds no digit.
    add("Digit", AddDigit, 11, {U"0", U"1", U"2", U"3", U"4", U"5", U"6", U"7", U"8", U"9", U""});
    return cases;
}

class PieceTest : public ::testing::TestWithParam<PieceCase> { };

TEST_P(PieceTest, DrawnValueGivesItsPiece)
{
    const PieceCase& c = GetParam();
    // PickEyes overwrites the ornament while the other three append, which is why the eyes have to
    // be picked first.
    const bool replaces = c.run == PickEyes;
    DecorationState state;
    state.SetMessage(U"m");
    // Text already in place shows the difference: eyes value 1 leaves ":" alone, while mouth value
    // 1 gives ":-)".
    state.SetLeftOrnament(U":-");
    SequenceRandom random({ValueForIndex(c.value, c.n)});
    // The picker runs by itself and changes only the left side, so the right side of the result
    // still reads Text4.
    c.run(state, random);
    const Text expected = replaces ? c.piece : U":-" + c.piece;
    EXPECT_EQ(state.LeftOrnament(), expected);
    EXPECT_EQ(random.Log(), "RD") << "one reseed, then one draw";
    // The assignment ran OrnamentChanged, also for the empty digit.
    EXPECT_EQ(state.Result(), expected + U" m Text4");
}

INSTANTIATE_TEST_SUITE_P(AllValues, PieceTest, ::testing::ValuesIn(PieceCases()), [](const auto& testCase) {
    return std::string(testCase.param.procedure) + std::to_string(testCase.param.value);
});

TEST(PieceTablesTest, EachDrawsFromATableOfItsOwnSize)
{
    // The r just below 1 gives the last value, so only the right n gives the last piece.
    const std::pair<PieceProcedure, Text> lastPieces[] = {
        {PickEyes, U"("}, {AddNose, U"!"}, {AddMouth, U"*"}, {AddDigit, U""}};
    for (const auto& [run, piece] : lastPieces) {
        DecorationState state;
        // Starting from empty text lets the appending pickers show just their own piece.
        state.SetLeftOrnament(U"");
        SequenceRandom random({std::nextafter(1.0f, 0.0f)});
        run(state, random);
        EXPECT_EQ(state.LeftOrnament(), piece);
    }
}

struct SmileyCase {
    int eyes, nose, mouth, digit;
    Text smiley;
};

class AddSmileysTest : public ::testing::TestWithParam<SmileyCase> { };

TEST_P(AddSmileysTest, PiecesComeInTheOrderEyesNoseMouthDigit)
{
    const SmileyCase& c = GetParam();
    DecorationState state;
    state.SetMessage(U"salut");
    // The values are used up in this order and each is spread over its own table's size, so pieces
    // picked in another order would give a different smiley.
    SequenceRandom random({ValueForIndex(c.eyes, 17), ValueForIndex(c.nose, 16), ValueForIndex(c.mouth, 13),
                           ValueForIndex(c.digit, 11)});
    AddSmileys(state, random);
    EXPECT_EQ(state.LeftOrnament(), c.smiley);
    EXPECT_EQ(state.Result(), c.smiley + U" salut " + c.smiley);
    EXPECT_EQ(random.Log(), "RDRDRDRD");
}

// Rows with digit 11 expect three characters, the others four. Eyes 3 and 14 both give {, so the
// names are built from the drawn values and not from the smileys.
INSTANTIATE_TEST_SUITE_P(Smileys, AddSmileysTest,
                         ::testing::Values(SmileyCase {1, 1, 1, 11, U":-)"}, SmileyCase {3, 4, 12, 1, U"{=\\0"},
                                           SmileyCase {14, 13, 13, 10, U"{$*9"}, SmileyCase {15, 16, 6, 11, U"}!O"},
                                           SmileyCase {17, 2, 3, 5, U"(oD4"}, SmileyCase {4, 11, 4, 2, U"'O|1"}),
                         [](const auto& testCase) {
                             const SmileyCase& c = testCase.param;
                             return "Eyes" + std::to_string(c.eyes) + "Nose" + std::to_string(c.nose) + "Mouth"
                                 + std::to_string(c.mouth) + "Digit" + std::to_string(c.digit);
                         });

TEST(AddSmileysTest, CountsReseedsAndDrawsOverSeveralActions)
{
    DecorationState state;
    // A single 0 is replayed for each draw and means value 1 in each table. Three actions of four
    // pieces make 12 reseeds and 12 draws.
    SequenceRandom random({0.0f});
    for (int i = 0; i < 3; ++i)
        AddSmileys(state, random);
    EXPECT_EQ(random.Reseeds(), 12);
    EXPECT_EQ(random.Draws(), 12);
    EXPECT_EQ(state.Result(), U":-)0  :-)0");
}

TEST(AddSmileysTest, ReplacesAWaveAndLeavesItsPartnerOutOfTheResult)
{
    DecorationState state;
    state.SetMessage(U"m");
    state.SetLeftOrnament(Text(WaveTable[16].Left));
    // Confirms the starting point: without a partner in place, the last check of this test would
    // prove nothing.
    ASSERT_EQ(state.RightOrnament(), WaveTable[16].Right);
    SequenceRandom random({ValueForIndex(1, 17), ValueForIndex(1, 16), ValueForIndex(1, 13), ValueForIndex(11, 11)});
    AddSmileys(state, random);
    EXPECT_EQ(state.Result(), U":-) m :-)");
    EXPECT_EQ(state.RightOrnament(), WaveTable[16].Right);
}

TEST(AddSmileysTest, StartsFromEmptyEvenWhenLeftOrnamentHeldText)
{
    DecorationState state;
    // The old text has to vanish, which depends on the eyes being assigned and not appended.
    state.SetLeftOrnament(U"XYZ");
    SequenceRandom random({ValueForIndex(1, 17), ValueForIndex(2, 16), ValueForIndex(1, 13), ValueForIndex(11, 11)});
    AddSmileys(state, random);
    EXPECT_EQ(state.LeftOrnament(), U":o)");
    EXPECT_EQ(state.Result(), U":o)  :o)");
}

} // namespace
} // namespace glypher
