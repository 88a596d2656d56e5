// The two letter translators: key look-ups by drawn table, the draw order,
// the characters that pass through, the kept æ ø å !, the event pump and the
// over-long boundary.
#include <gtest/gtest.h>

#include <variant>

#include "glypher/Translators.hpp"
#include "support/SequenceRandom.hpp"
#include "support/TestTexts.hpp"

namespace glypher {
namespace {

using test::Hex;
using test::Repeat;
using test::SequenceRandom;
using test::ValueForIndex;

using TranslatorFunction = TranslationResult (*)(TextView, RandomSource&, const EventPump&);

// Runs one translator with an empty pump and unwraps its text. A refusal records a non-fatal
// failure and yields an empty text, so the caller's own comparison still runs, and a loop over
// many inputs carries on to the next one.
Text Translated(TranslatorFunction translate, TextView message, RandomSource& random)
{
    TranslationResult result = translate(message, random, {});
    if (!std::holds_alternative<Text>(result)) {
        ADD_FAILURE() << "refused a message of " << message.size() << " characters";
        return {};
    }
    return std::get<Text>(result);
}

// Gives the random value that makes a translator pick table d out of three. d counts from 1, as
// the case lists do.
float Table(int d) { return ValueForIndex(d, 3); }

// LeetSpeak by letter: the replacements of tables 1, 2 and 3.
struct LeetCase {
    // Holds the small letter only; the test derives the capital from it.
    char32_t letter;
    // Table d sits at index d - 1. For "e" the text is e3e, so table 2 gives 3.
    Text byTable; // three characters, tables 1 to 3
};

class LeetSpeakLetterTest : public ::testing::TestWithParam<LeetCase> { };

// The case of the input must not matter: "e" and "E" with table 2 both give 3. Each input gets a
// fresh source holding a single value, so the count of one draw belongs to that character alone.
TEST_P(LeetSpeakLetterTest, SmallAndCapitalLetterGiveTheDrawnTablesCharacter)
{
    const LeetCase& c = GetParam();
    for (int d = 1; d <= 3; ++d) {
        // Small and capital ASCII letters lie 0x20 apart: 0x61 for "a" less 0x20 is 0x41 for "A".
        // The subtraction yields a plain unsigned integer, so the cast is needed to give both list
        // elements one type; without it the loop's list type could not be deduced.
        for (const char32_t input : {c.letter, static_cast<char32_t>(c.letter - 0x20)}) {
            SequenceRandom random({Table(d)});
            EXPECT_EQ(Translated(LeetSpeak, Text(1, input), random), Text(1, c.byTable[static_cast<std::size_t>(d - 1)]))
                << "letter " << static_cast<char>(input) << ", table " << d;
            EXPECT_EQ(random.Draws(), 1);
        }
    }
}

// Replacements outside ASCII are written as hexadecimal code points, one for each table, so every
// entry has three characters whichever notation it uses. The letter doubles as the test name,
// which is why each letter may appear just once.
INSTANTIATE_TEST_SUITE_P(
    Alphabet, LeetSpeakLetterTest,
    ::testing::Values(LeetCase {U'a', U"@44"}, LeetCase {U'b', Hex("FE DF FE")}, LeetCase {U'c', Hex("A9 43 A9")},
                      LeetCase {U'd', U"dDD"}, LeetCase {U'e', U"e3e"}, LeetCase {U'f', U"fFF"},
                      LeetCase {U'g', U"gGg"}, LeetCase {U'h', U"hhh"}, LeetCase {U'i', Hex("7C 7C 31")},
                      LeetCase {U'j', U"jJj"}, LeetCase {U'k', U"kKk"}, LeetCase {U'l', Hex("A3 A3 6C")},
                      LeetCase {U'm', U"mmm"}, LeetCase {U'n', Hex("D1 D1 4E")}, LeetCase {U'o', Hex("D8 B0 30")},
                      LeetCase {U'p', Hex("B6 B6 50")}, LeetCase {U'q', U"qqq"}, LeetCase {U'r', Hex("AE AE 72")},
                      LeetCase {U's', Hex("A7 A7 73")}, LeetCase {U't', U"tTt"}, LeetCase {U'u', Hex("B5 B5 75")},
                      LeetCase {U'v', U"vVv"}, LeetCase {U'w', U"wWw"}, LeetCase {U'x', U"xxX"},
                      LeetCase {U'y', Hex("A5 A5 A5")}, LeetCase {U'z', U"zZz"}),
    [](const auto& testCase) { return std::string(1, static_cast<char>(testCase.param.letter)); });

// The output depends on the table and the letter's place in the alphabet, not on the case typed.
// With table 2 and p = 1 the table holds "B", so both "b" and "B" must come back as "B".
TEST(ScrambleCaseTest, EachLetterTakesTheCaseOfTheDrawnTable)
{
    // Each text is the whole alphabet in order, so the character at position p is the replacement
    // for the letter p places after "a". Dropping or adding a letter would shift all those behind
    // it.
    const Text tables[3] = {U"AbcdEfGhIJkLmNOpQrSTUvwXyz", U"aBCDeFGHiJKLMnOPQRsTUVwXYZ",
                            U"ABcDEfghIjklmNopqrstuvwxyz"};
    for (int d = 1; d <= 3; ++d) {
        const Text& table = tables[d - 1];
        for (std::size_t p = 0; p < 26; ++p) {
            const auto small = static_cast<char32_t>(U'a' + p);
            const auto capital = static_cast<char32_t>(U'A' + p);
            // Checks the expectation itself before using it: a slip in a table above stops the
            // test here instead of looking like a translator error.
            ASSERT_TRUE(table[p] == small || table[p] == capital) << "table " << d << " spells the alphabet";
            for (const char32_t input : {small, capital}) {
                SequenceRandom random({Table(d)});
                EXPECT_EQ(Translated(ScrambleCase, Text(1, input), random), Text(1, table[p]))
                    << "letter " << static_cast<char>(input) << ", table " << d;
            }
        }
    }
}

// One whole message with the tables drawn for it. When the message needs more draws than the list
// holds, the list starts again from its beginning; draws is the total expected, not the length of
// the list.
struct SequenceCase {
    const char* name;
    TranslatorFunction translate;
    Text message;
    std::vector<int> tables;
    Text expected;
    int draws;
};

class DrawOrderTest : public ::testing::TestWithParam<SequenceCase> { };

// The seed is set once for each translation, even for an empty message, where the draw count stays
// 0. Characters outside the key must not use up a draw, or every later letter would get its
// neighbour's table.
TEST_P(DrawOrderTest, TheKthDrawBelongsToTheKthCharacterFoundInTheKey)
{
    const SequenceCase& c = GetParam();
    std::vector<float> values;
    for (int d : c.tables)
        values.push_back(Table(d));
    SequenceRandom random(values);
    EXPECT_EQ(Translated(c.translate, c.message, random), c.expected);
    EXPECT_EQ(random.Draws(), c.draws);
    EXPECT_EQ(random.Reseeds(), 1);
}

// In LeetXyz the draws 3, 1, 2 serve x, y and z, the spaces and the 9 take none, and 2, 3, 1 serve
// X, Y and Z. The two seventeen-character cases differ by one draw because "!" is in the key of
// ScrambleCase but not in that of LeetSpeak. In ScrambleKeptTakeDraws the final "a" would become
// "A" from table 3 if the kept characters took no draw.
INSTANTIATE_TEST_SUITE_P(
    Cases, DrawOrderTest,
    ::testing::Values(
        SequenceCase {"LeetXyz", LeetSpeak, U"xyz 9 XYZ", {3, 1, 2, 2, 3, 1}, Hex("58 A5 5A 20 39 20 78 A5 7A"), 6},
        SequenceCase {"ScrambleXyz", ScrambleCase, U"xyz 9 XYZ", {3, 1, 2, 2, 3, 1}, U"xyZ 9 Xyz", 6},
        // Ten letters, a comma, two spaces, "!" and three digits.
        SequenceCase {"LeetSeventeen", LeetSpeak, U"Hello, World! 123", {1, 2, 3},
                      Text(U"h3l") + Hex("A3 B0") + U", w" + Hex("D8 AE") + U"ld! 123", 10},
        SequenceCase {"ScrambleSeventeen", ScrambleCase, U"Hello, World! 123", {1, 2, 3}, U"helLO, wORld! 123", 11},
        // The kept characters still take their draw: "a" gets the fourth, table 2.
        SequenceCase {"ScrambleKeptTakeDraws", ScrambleCase, Hex("E6 21 C6 20 61"), {3, 3, 3, 2}, Hex("E6 21 C6 20 61"), 4},
        SequenceCase {"ScrambleKeptAllSeven", ScrambleCase, Hex("E6 F8 E5 C6 D8 C5 21"), {1},
                      Hex("E6 F8 E5 C6 D8 C5 21"), 7},
        SequenceCase {"LeetKeepsTheSevenWithoutDraws", LeetSpeak, Hex("E6 F8 E5 C6 D8 C5 21"), {1},
                      Hex("E6 F8 E5 C6 D8 C5 21"), 0},
        SequenceCase {"LeetEmpty", LeetSpeak, U"", {1}, U"", 0},
        SequenceCase {"ScrambleEmpty", ScrambleCase, U"", {1}, U"", 0}),
    [](const auto& testCase) { return std::string(testCase.param.name); });

struct PassThroughCase {
    const char* name;
    char32_t c;
};

class PassThroughTest : public ::testing::TestWithParam<PassThroughCase> { };

// The brackets around the character are outside both keys too, so the zero draw count covers the
// whole message, and a character that was dropped or doubled would show between them.
TEST_P(PassThroughTest, ComesBackUnchangedWithoutADraw)
{
    // Building the middle part by count keeps a zero character as real content; taken from a
    // null-terminated literal it would end the text.
    const Text message = U"<" + Text(1, GetParam().c) + U">";
    for (const TranslatorFunction translate : {ScrambleCase, LeetSpeak}) {
        SequenceRandom random({Table(1)});
        EXPECT_EQ(Translated(translate, message, random), message);
        EXPECT_EQ(random.Draws(), 0);
    }
}

// The ASCII entries include the direct neighbours of A, Z, a and z, where an off-by-one range
// check would show. 0xD7 and 0xF7 lie 0x20 apart like a capital and its small letter, yet neither
// is a letter.
INSTANTIATE_TEST_SUITE_P(
    Characters, PassThroughTest,
    ::testing::Values(PassThroughCase {"EAcute", 0xE9}, PassThroughCase {"CCedilla", 0xE7},
                      PassThroughCase {"SharpS", 0xDF}, PassThroughCase {"YDiaeresis", 0xFF},
                      PassThroughCase {"Micro", 0xB5}, PassThroughCase {"Division", 0xF7},
                      PassThroughCase {"Multiplication", 0xD7}, PassThroughCase {"Zero", U'0'},
                      PassThroughCase {"Nine", U'9'}, PassThroughCase {"Space", U' '}, PassThroughCase {"Tab", U'\t'},
                      PassThroughCase {"Nul", 0}, PassThroughCase {"BeforeCapitalA", U'@'},
                      PassThroughCase {"AfterCapitalZ", U'['}, PassThroughCase {"BeforeSmallA", U'`'},
                      PassThroughCase {"AfterSmallZ", U'{'}, PassThroughCase {"AMacron", 0x100},
                      // Full Unicode would upper-case these to I, S and K.
                      PassThroughCase {"DotlessI", 0x131}, PassThroughCase {"LongS", 0x17F},
                      PassThroughCase {"KelvinSign", 0x212A}, PassThroughCase {"Euro", 0x20AC},
                      PassThroughCase {"Emoji", 0x1F600}),
    [](const auto& testCase) { return std::string(testCase.param.name); });

// Every code point occurs exactly once in the input, so the total number of draws equals the
// number of characters in the key.
TEST(TranslatorKeyTest, OverAllCodePointsOnlyTheKeyCharactersDraw)
{
    Text all;
    for (char32_t c = 0; c <= 0x10FFFF; ++c) {
        // Surrogates are not characters in their own right and are left out, which leaves
        // 1,114,112 - 2,048 = 1,112,064 code points.
        if (c < 0xD800 || c > 0xDFFF)
            all.push_back(c);
    }
    // Split so that each part stays within the translatable length.
    std::size_t scrambleDraws = 0;
    std::size_t leetDraws = 0;
    for (std::size_t start = 0; start < all.size(); start += MaxTranslatableLength) {
        // The last part is shorter, because substr stops at the end of the text. Cutting from a
        // view matters: substr on the Text itself would return a temporary, and the view of it
        // would dangle.
        const TextView part = TextView(all).substr(start, MaxTranslatableLength);
        SequenceRandom scramble({Table(3)});
        SequenceRandom leet({Table(3)});
        // Translation is one character for one, so the length must not change even where
        // characters are replaced.
        EXPECT_EQ(Translated(ScrambleCase, part, scramble).size(), part.size());
        EXPECT_EQ(Translated(LeetSpeak, part, leet).size(), part.size());
        scrambleDraws += static_cast<std::size_t>(scramble.Draws());
        leetDraws += static_cast<std::size_t>(leet.Draws());
    }
    EXPECT_EQ(scrambleDraws, 52u + 7u) << "a-z, A-Z, æ Æ ø Ø å Å and !";
    EXPECT_EQ(leetDraws, 52u) << "a-z and A-Z";
}

// Small letters move down by 0x20 only when their capital is also in Latin-1: 0xE6 becomes 0xC6.
// 0xFF and 0xB5 stay because their Unicode capitals lie beyond 0xFF, and 0xF7 stays because it is
// a sign within the letter range.
TEST(UpperLatin1Test, MapsWithinLatin1Only)
{
    const std::pair<char32_t, char32_t> cases[] = {
        {U'a', U'A'}, {U'z', U'Z'}, {U'A', U'A'}, {U'!', U'!'}, {0xE0, 0xC0}, {0xE6, 0xC6}, {0xF8, 0xD8},
        {0xE5, 0xC5}, {0xFE, 0xDE}, {0xC6, 0xC6}, {0xF7, 0xF7}, {0xFF, 0xFF}, {0xDF, 0xDF}, {0xB5, 0xB5},
        {0x101, 0x101}, {0x131, 0x131}, {0x17F, 0x17F}, {0x3B1, 0x3B1}, {0x1F600, 0x1F600},
    };
    for (const auto& [c, upper] : cases)
        EXPECT_EQ(UpperLatin1(c), upper) << std::hex << static_cast<unsigned>(c);
}

// The message has five ASCII characters and three others, so the pump must run eight times, also
// for characters that take no draw or pass through unchanged.
TEST(TranslatorPumpTest, RunsAfterEveryCharacter)
{
    const Text message = U"Ab 1!" + Hex("E6 E9 20AC");
    for (const TranslatorFunction translate : {ScrambleCase, LeetSpeak}) {
        SequenceRandom random({Table(2)});
        int pumped = 0;
        translate(message, random, [&pumped] { ++pumped; });
        EXPECT_EQ(pumped, static_cast<int>(message.size()));
    }
}

// The pump can re-enter the translators, so a translation must keep its progress to itself. Both
// share one source holding a single value, so every draw gives table 1 and the expected texts do
// not depend on how the draws interleave.
TEST(TranslatorPumpTest, ATranslationStartedFromThePumpDoesNotDisturbTheOuterOne)
{
    SequenceRandom random({Table(1)});
    Text inner;
    bool nested = false;
    const TranslationResult outer = ScrambleCase(U"abc", random, [&] {
        // The outer translation pumps after each of its three characters. The flag lets only the
        // first start the inner translation, which keeps the seed count at two.
        if (nested)
            return;
        nested = true;
        inner = Translated(LeetSpeak, U"xyz", random);
    });
    ASSERT_TRUE(std::holds_alternative<Text>(outer));
    EXPECT_EQ(std::get<Text>(outer), U"Abc");
    EXPECT_EQ(inner, Hex("78 A5 7A"));
    EXPECT_EQ(random.Reseeds(), 2);
}

struct LengthCase {
    std::size_t length;
    bool translates;
};

class TranslatorLengthTest : public ::testing::TestWithParam<LengthCase> { };

// A refusal comes back as a value that carries the offending length, not as an exception or a
// shortened text. The seed is set once in either case, so a refused message still reseeds the
// source.
TEST_P(TranslatorLengthTest, TranslatesUpTo32766AndRefusesLongerAsATypedError)
{
    const LengthCase& c = GetParam();
    const Text message = Repeat(U"a", c.length);
    for (const TranslatorFunction translate : {ScrambleCase, LeetSpeak}) {
        SequenceRandom random({Table(1)});
        const TranslationResult result = translate(message, random, {});
        if (c.translates) {
            ASSERT_TRUE(std::holds_alternative<Text>(result));
            // With table 1 the letter "a" becomes "A" in ScrambleCase and "@" in LeetSpeak, so the
            // expected text depends on which translator is running.
            EXPECT_EQ(std::get<Text>(result), Repeat(translate == ScrambleCase ? U"A" : U"@", c.length));
            EXPECT_EQ(random.Draws(), static_cast<int>(c.length));
        } else {
            ASSERT_TRUE(std::holds_alternative<MessageTooLong>(result));
            EXPECT_EQ(std::get<MessageTooLong>(result).Length, c.length);
        }
        EXPECT_EQ(random.Reseeds(), 1);
    }
}

// Two lengths on each side of the limit pin it exactly, and 100000 checks a message far beyond it.
INSTANTIATE_TEST_SUITE_P(Boundary, TranslatorLengthTest,
                         ::testing::Values(LengthCase {32765, true}, LengthCase {32766, true},
                                           LengthCase {32767, false}, LengthCase {32768, false},
                                           LengthCase {100000, false}),
                         [](const auto& testCase) { return "Length" + std::to_string(testCase.param.length); });

// The euro sign is in neither key, so the longest allowed text comes back unchanged; one more sign
// makes it one character too long.
TEST(TranslatorLengthTest, LengthCountsCharactersNotBytes)
{
    // 32,766 euro signs are 98,298 bytes of UTF-8 but still translate.
    const Text euros = Repeat(U"\u20AC", MaxTranslatableLength);
    SequenceRandom random({Table(1)});
    EXPECT_EQ(Translated(LeetSpeak, euros, random), euros);
    EXPECT_TRUE(std::holds_alternative<MessageTooLong>(ScrambleCase(euros + U"\u20AC", random)));
}

} // namespace
} // namespace glypher
