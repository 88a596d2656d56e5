// Every action through the real, clock-seeded generator: each piece comes up
// with its expected frequency and the pieces of one smiley are independent.
// The chi-square bounds sit near p = 1e-10, so a sound engine never fails them
// while a wrong weight or a repeated seed fails them by orders of magnitude.
#include <gtest/gtest.h>

#include <cmath>
#include <map>
#include <variant>

#include "glypher/Glypher.hpp"

namespace glypher {
namespace {

// Wilson-Hilferty approximation of the chi-square quantile, at z = 6.4 (p ~ 1e-10).
double ChiSquareBound(int degreesOfFreedom)
{
    // The degrees of freedom must be above zero, as they end up in a divisor. The bound is about
    // 55 for 1 degree and about 82 for 15.
    const double k = degreesOfFreedom;
    const double z = 6.4;
    const double h = 2.0 / (9.0 * k);
    return k * std::pow(1.0 - h + z * std::sqrt(h), 3.0);
}

template <typename Key>
using Counts = std::map<Key, long>;

// Goodness of fit: observed counts against expected probabilities (which sum to 1).
template <typename Key>
void ExpectFrequencies(const Counts<Key>& observed, const std::map<Key, double>& probabilities, long total,
                       const char* what)
{
    double chi = 0.0;
    // The sum below walks only the expected keys, so a value that should not occur would go
    // unnoticed without this pass.
    for (const auto& [key, count] : observed) {
        if (!probabilities.contains(key)) {
            ADD_FAILURE() << what << ": unexpected value " << ::testing::PrintToString(key);
            return;
        }
    }
    // Walking the expected keys makes a value that was never drawn count with o = 0, which adds
    // its full expected count to the sum. Each p must be above zero, because the term is divided
    // by it.
    for (const auto& [key, p] : probabilities) {
        const double expected = p * static_cast<double>(total);
        const auto found = observed.find(key);
        const double o = found == observed.end() ? 0.0 : static_cast<double>(found->second);
        chi += (o - expected) * (o - expected) / expected;
    }
    // One degree is lost because the counts must add up to the total.
    const int df = static_cast<int>(probabilities.size()) - 1;
    EXPECT_LT(chi, ChiSquareBound(df)) << what << ": chi-square " << chi << " with " << df << " degrees of freedom";
}

// Independence: a contingency table of (first, second) pairs.
template <typename A, typename B>
void ExpectIndependent(const std::vector<std::pair<A, B>>& pairs, const char* what)
{
    // The row and column totals come from the sample itself, so this test needs no weights and a
    // wrong weight alone does not fail it.
    Counts<A> rows;
    Counts<B> columns;
    Counts<std::pair<A, B>> cells;
    for (const auto& pair : pairs) {
        ++rows[pair.first];
        ++columns[pair.second];
        ++cells[pair];
    }
    const auto total = static_cast<double>(pairs.size());
    double chi = 0.0;
    for (const auto& [a, rowCount] : rows) {
        for (const auto& [b, columnCount] : columns) {
            // If the two are independent, a cell holds row times column over total: 6000 and 10000
            // in 60000 pairs predict 1000.
            const double expected = static_cast<double>(rowCount) * static_cast<double>(columnCount) / total;
            // A combination that never came up has no cell but still counts as 0 observed.
            const auto found = cells.find({a, b});
            const double o = found == cells.end() ? 0.0 : static_cast<double>(found->second);
            chi += (o - expected) * (o - expected) / expected;
        }
    }
    const int df = static_cast<int>((rows.size() - 1) * (columns.size() - 1));
    // If one side showed a single value there would be nothing to compare, and the bound would
    // divide by zero.
    ASSERT_GT(df, 0) << what;
    EXPECT_LT(chi, ChiSquareBound(df)) << what << ": chi-square " << chi << " with " << df << " degrees of freedom";
}

// The texts must differ from one another: a duplicate would share one entry, and the probabilities
// would no longer sum to 1.
std::map<Text, double> UniformTexts(const std::vector<Text>& texts)
{
    std::map<Text, double> probabilities;
    for (const Text& text : texts)
        probabilities[text] = 1.0 / static_cast<double>(texts.size());
    return probabilities;
}

// Pieces are single characters; the empty digit counts as NoDigit.
constexpr char32_t NoDigit = 0;

// Dividing by the sum of the weights makes the probabilities add up to 1. A piece must be listed
// once with its full weight, since a second entry would overwrite the first but still count in the
// sum.
std::map<char32_t, double> Weighted(const std::vector<std::pair<char32_t, int>>& weights)
{
    int sum = 0;
    for (const auto& [piece, weight] : weights)
        sum += weight;
    std::map<char32_t, double> probabilities;
    for (const auto& [piece, weight] : weights)
        probabilities[piece] = static_cast<double>(weight) / sum;
    return probabilities;
}

std::map<char32_t, double> Uniform(TextView pieces)
{
    std::vector<std::pair<char32_t, int>> weights;
    for (const char32_t piece : pieces)
        weights.emplace_back(piece, 1);
    return Weighted(weights);
}

TEST(StatisticsTest, SmileyPiecesHaveTheirWeightsAndAreIndependent)
{
    // The rarest pair checked below, two single-weight eyes in a row, is still expected about
    // 60000 / 289 = 207 times, enough for the chi-square approximation.
    constexpr long Runs = 60000;
    PseudoRandom random;
    DecorationState state;
    state.SetMessage(U"m");
    std::vector<char32_t> pieces[4];
    Counts<char32_t> counts[4];
    for (long i = 0; i < Runs; ++i) {
        AddSmileys(state, random);
        const Text& smiley = state.LeftOrnament();
        // Three characters mean that the digit was empty. Stopping here keeps the lookup by
        // position from reading a smiley of another shape.
        ASSERT_TRUE(smiley.size() == 3 || smiley.size() == 4) << ::testing::PrintToString(smiley);
        ASSERT_EQ(state.Result(), smiley + U" m " + smiley);
        for (std::size_t k = 0; k < 4; ++k) {
            // Each piece is one character, so its position tells which picker made it.
            const char32_t piece = k < smiley.size() ? smiley[k] : NoDigit;
            pieces[k].push_back(piece);
            ++counts[k][piece];
        }
    }
    // The brace fills two of the 17 places, so it gets one entry of weight 2; the 15 other eyes
    // follow with weight 1.
    std::vector<std::pair<char32_t, int>> eyeWeights {{U'{', 2}};
    for (const char32_t eye : TextView(U":;'8<>|B[pP]}O("))
        eyeWeights.emplace_back(eye, 1);
    ExpectFrequencies(counts[0], Weighted(eyeWeights), Runs, "eyes");
    ExpectFrequencies(counts[1],
                      Weighted({{U'-', 3}, {U'o', 3}, {U'O', 3}, {U'=', 3}, {U'$', 1}, {U'*', 1}, {U'#', 1}, {U'!', 1}}),
                      Runs, "nose");
    ExpectFrequencies(counts[2], Uniform(U")(D|oOxXpP/\\*"), Runs, "mouth");
    // NoDigit is added as an eleventh character, so the empty digit has the same 1 / 11 share as
    // the rest.
    ExpectFrequencies(counts[3], Uniform(Text(U"0123456789") + NoDigit), Runs, "digit");

    const char* names[4] = {"eyes", "nose", "mouth", "digit"};
    for (std::size_t a = 0; a < 4; ++a) {
        // Starting at a + 1 takes each pair of pieces once, six tables in all.
        for (std::size_t b = a + 1; b < 4; ++b) {
            std::vector<std::pair<char32_t, char32_t>> joint;
            for (std::size_t i = 0; i < pieces[a].size(); ++i)
                joint.emplace_back(pieces[a][i], pieces[b][i]);
            const std::string what = std::string(names[a]) + " x " + names[b];
            ExpectIndependent(joint, what.c_str());
        }
    }
    // Consecutive smileys do not repeat each other.
    std::vector<std::pair<char32_t, char32_t>> successive;
    // A generator that fell back to the same seed would tie neighbouring smileys together even
    // while the overall frequencies looked right.
    for (std::size_t i = 1; i < pieces[0].size(); ++i)
        successive.emplace_back(pieces[0][i - 1], pieces[0][i]);
    ExpectIndependent(successive, "eyes of one smiley x eyes of the next");
}

TEST(StatisticsTest, WavesAreEquallyLikely)
{
    constexpr long Runs = 42000;
    PseudoRandom random;
    DecorationState state;
    Counts<int> drawn;
    for (long i = 0; i < Runs; ++i) {
        AddWaves(state, random);
        // Stays 0 when the ornament matches no wave; 0 is not an expected key, so
        // ExpectFrequencies then reports it.
        int number = 0;
        for (int k = 0; k < WaveCount; ++k) {
            if (WaveTable[static_cast<std::size_t>(k)].Left == state.LeftOrnament())
                number = k + 1;
        }
        ++drawn[number];
    }
    std::map<int, double> uniform;
    for (int k = 1; k <= WaveCount; ++k)
        uniform[k] = 1.0 / WaveCount;
    ExpectFrequencies(drawn, uniform, Runs, "waves");
}

TEST(StatisticsTest, DrawingCodesAreEquallyLikelyInBothSets)
{
    for (const bool cwc : {false, true}) {
        // Both sets get 2000 expected draws per code: 26000 / 13 and 56000 / 28.
        const long runs = cwc ? 56000 : 26000;
        PseudoRandom random;
        DecorationState state;
        state.SetCwcMode(cwc);
        Counts<Text> drawn;
        for (long i = 0; i < runs; ++i) {
            AddDrawings(state, random);
            ++drawn[state.LeftOrnament()];
        }
        std::vector<Text> codes;
        for (int number = 1; number <= 44; ++number) {
            // Keeps 1 to 13 for both sets and adds 30 to 44 for CWC, 13 + 15 = 28 codes.
            if (number <= 13 || (cwc && number >= 30)) {
                const std::string code = (number < 10 ? "#0" : "#") + std::to_string(number);
                codes.push_back(DecodeUtf8(code));
            }
        }
        ExpectFrequencies(drawn, UniformTexts(codes), runs, cwc ? "CWC codes" : "ordinary codes");
    }
}

TEST(StatisticsTest, TranslatorsChooseEachTableOneTimeInThree)
{
    // LeetSpeak's "o" has three different replacements, one per table.
    constexpr std::size_t Letters = 16000;
    PseudoRandom random;
    const TranslationResult result = LeetSpeak(Text(Letters, U'o'), random);
    // std::get below throws when the variant holds something other than a text, so the test stops
    // here instead.
    ASSERT_TRUE(std::holds_alternative<Text>(result));
    const Text& translated = std::get<Text>(result);
    Counts<char32_t> tables;
    std::vector<std::pair<char32_t, char32_t>> successive;
    for (std::size_t i = 0; i < translated.size(); ++i) {
        // Each "o" becomes one character that differs by table, so the output alone shows which
        // table was chosen.
        ++tables[translated[i]];
        if (i > 0)
            successive.emplace_back(translated[i - 1], translated[i]);
    }
    ExpectFrequencies(tables, std::map<char32_t, double> {{0xD8, 1.0 / 3}, {0xB0, 1.0 / 3}, {U'0', 1.0 / 3}},
                      static_cast<long>(Letters), "LeetSpeak o");
    ExpectIndependent(successive, "table of one letter x table of the next");

    // ScrambleCase's "c" is capital in table 2 only; "a" in tables 1 and 3.
    const TranslationResult scrambled = ScrambleCase(Text(Letters, U'c') + Text(Letters, U'A'), random);
    ASSERT_TRUE(std::holds_alternative<Text>(scrambled));
    Counts<char32_t> cs, as;
    // The first half of the output comes from "c" and the second from "A", so the same i reads one
    // letter of each. The capital input still ends up small one time in three.
    for (std::size_t i = 0; i < Letters; ++i) {
        ++cs[std::get<Text>(scrambled)[i]];
        ++as[std::get<Text>(scrambled)[Letters + i]];
    }
    ExpectFrequencies(cs, std::map<char32_t, double> {{U'C', 1.0 / 3}, {U'c', 2.0 / 3}}, static_cast<long>(Letters),
                      "ScrambleCase c");
    ExpectFrequencies(as, std::map<char32_t, double> {{U'A', 2.0 / 3}, {U'a', 1.0 / 3}}, static_cast<long>(Letters),
                      "ScrambleCase A");
}

TEST(StatisticsTest, FirstDrawsAfterReseedsInOneClockTickAreUniformAndIndependent)
{
    // The four reseeds of one smiley can fall within one tick of the clock.
    constexpr long Reseeds = 34000;
    PseudoRandom random([] { return std::uint64_t {123456789}; });
    Counts<int> first;
    std::vector<std::pair<int, int>> successive;
    int previous = 0;
    for (long i = 0; i < Reseeds; ++i) {
        random.Reseed();
        // Only the first draw after each reseed is looked at, because that is where seeds lying
        // close together would show. Each of the 17 values is expected 34000 / 17 = 2000 times.
        const int v = DrawIndex(random, 17);
        ++first[v];
        // The first round has no predecessor, so the starting 0 never enters the table.
        if (i > 0)
            successive.emplace_back(previous, v);
        previous = v;
    }
    std::map<int, double> uniform;
    for (int v = 1; v <= 17; ++v)
        uniform[v] = 1.0 / 17;
    ExpectFrequencies(first, uniform, Reseeds, "first draw after a reseed");
    ExpectIndependent(successive, "first draws of successive reseeds");
}

} // namespace
} // namespace glypher
