// glypher-cli's interface, run in-process through RunCli: parsing, stacking,
// standard input, seeds and counts, the exit statuses, and streams that fail
// or never end.
#include <gtest/gtest.h>

#include <algorithm>
#include <istream>
#include <optional>
#include <ostream>
#include <set>
#include <sstream>
#include <streambuf>

#include "CliApp.hpp"
#include "glypher/Glypher.hpp"

namespace glypher::cli {
namespace {

// What one RunCli call left behind. When RunWithStreams makes it, `out` stays empty, because the
// caller's own buffer holds the output.
struct CliRun {
    int status;
    std::string out;
    std::string err;
};

// Runs the CLI on string streams. With the default input, a command that has no message argument
// meets the end of input at once and takes an empty message.
CliRun RunWith(const std::vector<std::string>& arguments, const std::string& input = "")
{
    std::istringstream in(input);
    std::ostringstream out;
    std::ostringstream err;
    const int status = RunCli(arguments, in, out, err);
    return {status, out.str(), err.str()};
}

// Splits at newlines, treating each as the end of a line and not as a separator: "a\nb\n" gives a
// and b, "a\n\n" gives a and an empty line, and an empty text gives no lines at all.
std::vector<std::string> Lines(const std::string& text)
{
    std::vector<std::string> lines;
    std::size_t start = 0;
    while (start < text.size()) {
        const std::size_t end = text.find('\n', start);
        // A tail without its newline still counts as a line. A test that needs the final newline
        // has to check it separately.
        if (end == std::string::npos) {
            lines.push_back(text.substr(start));
            break;
        }
        lines.push_back(text.substr(start, end - start));
        start = end + 1;
    }
    return lines;
}

// Shared by the tests of refused runs: nothing on standard output, and one line on standard error
// that starts with the program's name.
void ExpectOneLineError(const CliRun& run)
{
    EXPECT_EQ(run.out, "") << "nothing on standard output";
    // ASSERT, not EXPECT, because back() on an empty string is undefined. It returns from this
    // helper only, so the calling test goes on.
    ASSERT_FALSE(run.err.empty());
    // One newline in all, which is also the last character: together the two checks rule out both
    // a second line and an unfinished one.
    EXPECT_EQ(std::count(run.err.begin(), run.err.end(), '\n'), 1) << run.err;
    EXPECT_EQ(run.err.back(), '\n');
    // rfind with position 0 can match only at the very start, which makes it a prefix test.
    EXPECT_EQ(run.err.rfind("glypher-cli: ", 0), 0u) << run.err;
}

// Every table of cases names its tests, and its failure messages, by the case's name.
struct CaseName {
    template <typename Case>
    std::string operator()(const ::testing::TestParamInfo<Case>& info) const
    {
        return info.param.name;
    }
};

struct UsageCase {
    // Becomes part of the test's name through CaseName, so it has to be made of letters and digits
    // and be unique in its table, as GoogleTest demands.
    const char* name;
    std::vector<std::string> arguments;
    std::string input;
};

// GoogleTest finds this by argument-dependent lookup when it prints a parameter; without it a
// failure would show the struct's raw bytes. The other case types have one for the same reason.
void PrintTo(const UsageCase& c, std::ostream* os) { *os << c.name; }

class UsageErrorTest : public ::testing::TestWithParam<UsageCase> { };

// Runs under the prefix of its instantiation, as Cases/UsageErrorTest, so the plain TEST of the
// same suite name below stays apart from it.
TEST_P(UsageErrorTest, ExitsWithTwoAndOneLineOnStandardError)
{
    const CliRun run = RunWith(GetParam().arguments, GetParam().input);
    EXPECT_EQ(run.status, 2);
    ExpectOneLineError(run);
}

// A two-byte form of U+002F, which fits in one byte; UTF-8 forbids such longer forms.
const std::string Overlong = "\xC0\xAF";
// U+D800 written in the three-byte pattern. The bit layout is regular, but UTF-8 excludes
// surrogates, so a decoder that checks only the pattern would let it through.
const std::string Surrogate = "\xED\xA0\x80";

// NoArguments has text on standard input, so its error comes from the lack of an action and not of
// a message. The numeric rows sit just past a limit or add one wrong character: 100001 is one
// above the highest count, and 5x must not be read as 5. In the truncated row, C3 announces a
// second byte that does not come; in the standard input row, E9 announces two more bytes and a
// newline follows.
INSTANTIATE_TEST_SUITE_P(
    Cases, UsageErrorTest,
    ::testing::Values(UsageCase {"NoArguments", {}, "hi"}, UsageCase {"NoAction", {"--cwc", "--", "hi"}, ""},
                      UsageCase {"UnknownAction", {"smile", "hi"}, ""},
                      UsageCase {"ActionInCapitals", {"Smileys", "hi"}, ""},
                      UsageCase {"UnknownOption", {"--colour", "smileys", "hi"}, ""},
                      UsageCase {"SingleDashOption", {"-x", "smileys", "hi"}, ""},
                      UsageCase {"SeedWithoutValue", {"smileys", "--seed"}, ""},
                      UsageCase {"SeedNotANumber", {"--seed", "abc", "smileys", "hi"}, ""},
                      UsageCase {"SeedFraction", {"--seed", "1.5", "smileys", "hi"}, ""},
                      UsageCase {"SeedTooLarge", {"--seed", "99999999999999999999", "smileys", "hi"}, ""},
                      UsageCase {"CountWithoutValue", {"smileys", "--count"}, ""},
                      UsageCase {"CountZero", {"--count", "0", "smileys", "hi"}, ""},
                      UsageCase {"CountNegative", {"--count", "-3", "smileys", "hi"}, ""},
                      UsageCase {"CountAboveLimit", {"--count", "100001", "smileys", "hi"}, ""},
                      UsageCase {"CountNotANumber", {"--count", "ten", "smileys", "hi"}, ""},
                      UsageCase {"CountTrailingGarbage", {"--count", "5x", "smileys", "hi"}, ""},
                      UsageCase {"TwoMessages", {"smileys", "hello", "world"}, ""},
                      UsageCase {"TwoMessagesAfterDashes", {"smileys", "--", "hello", "world"}, ""},
                      UsageCase {"ActionAfterMessage", {"smileys", "hello", "waves"}, ""},
                      UsageCase {"WordBeforeDashes", {"smileys", "hello", "--"}, ""},
                      UsageCase {"OverlongArgument", {"smileys", "a" + Overlong}, ""},
                      UsageCase {"SurrogateArgument", {"leet", Surrogate}, ""},
                      UsageCase {"TruncatedArgument", {"case", "caf\xC3"}, ""},
                      UsageCase {"InvalidStandardInput", {"waves"}, "caf\xE9\n"},
                      UsageCase {"StrayContinuationOnStandardInput", {"drawings"}, "\x80"},
                      // The user's word is echoed, but the message stays on one line.
                      UsageCase {"NewlineInAction", {"smi\nleys", "hi"}, ""},
                      UsageCase {"NewlineInSeed", {"--seed", "1\n2", "smileys", "hi"}, ""},
                      UsageCase {"CarriageReturnInCount", {"--count", "2\r", "smileys", "hi"}, ""},
                      UsageCase {"NewlineInOption", {"--a\nb", "smileys", "hi"}, ""}),
    CaseName());

// The offending word comes from the user, so its control characters are written as a backslash, an
// x and two hex digits, which keeps the message on one line.
TEST(UsageErrorTest, NamesTheOffendingWordWithControlCharactersEscaped)
{
    EXPECT_EQ(RunWith({"smile", "hi"}).err, "glypher-cli: unknown action 'smile' (see --help)\n");
    // The newline (0x0A) and the delete character (0x7F) must appear as visible text. The doubled
    // backslashes in the expected string stand for one real backslash each.
    EXPECT_EQ(RunWith({"smi\nle\x7F", "hi"}).err, "glypher-cli: unknown action 'smi\\x0ale\\x7f' (see --help)\n");
}

TEST(CliHelpTest, PrintsTheUsageAndSucceeds)
{
    // The first element spells out the vector type, from which the other braced lists take theirs.
    // The last two rows show that help is given even beside an action without a message and beside
    // an unknown option.
    for (const std::vector<std::string>& arguments :
         {std::vector<std::string> {"--help"}, {"-h"}, {"smileys", "--help"}, {"--bogus", "--help"}}) {
        const CliRun run = RunWith(arguments);
        EXPECT_EQ(run.status, 0);
        // The usage line must be the very first output, up to and including its newline.
        EXPECT_EQ(run.out.rfind("usage: glypher-cli [--cwc] [--seed N] [--count K] ACTION... [--] [MESSAGE]\n", 0), 0u);
        for (const char* action : {"smileys", "waves", "drawings", "case", "leet"})
            EXPECT_NE(run.out.find(action), std::string::npos) << action;
        EXPECT_EQ(run.err, "");
    }
}

TEST(CliVersionTest, PrintsTheNameAndVersionAndSucceeds)
{
    for (const std::vector<std::string>& arguments :
         {std::vector<std::string> {"--version"}, {"smileys", "--version"}, {"--bogus", "--version"}}) {
        const CliRun run = RunWith(arguments);
        EXPECT_EQ(run.status, 0);
        // GLYPHER_VERSION has to be a string literal: the compiler joins it with its two
        // neighbours into one expected line.
        EXPECT_EQ(run.out, "glypher-cli " GLYPHER_VERSION "\n");
        EXPECT_EQ(run.err, "");
    }
    // --help wins over it, as it lists it; after -- it is the message.
    EXPECT_EQ(RunWith({"--version", "--help"}).out.rfind("usage: glypher-cli", 0), 0u);
    EXPECT_NE(RunWith({"--help"}).out.find("--version"), std::string::npos);
    const CliRun message = RunWith({"--seed", "1", "drawings", "--", "--version"});
    EXPECT_EQ(message.status, 0);
    // The spaces on both sides are those the drawing frame puts round the message, so this finds
    // the word as the message and not as an option's output.
    EXPECT_NE(message.out.find(" --version "), std::string::npos);
}

TEST(CliHelpTest, AfterDashesHelpIsTheMessage)
{
    const CliRun run = RunWith({"--seed", "1", "drawings", "--", "--help"});
    EXPECT_EQ(run.status, 0);
    // Only the length of the sample counts, since the two digits are drawn: 3 + 1 + 6 + 1 + 3
    // characters and the newline make 15. The assertion also keeps the substr below within the
    // text.
    ASSERT_EQ(run.out.size(), std::string("#00 --help #00\n").size());
    EXPECT_EQ(run.out.substr(3, 8), " --help ");
}

// What the engine gives for these actions on this message, run as the CLI
// promises: one fixed-seed generator, each result the next message.
std::optional<std::string> Expected(std::uint64_t seed, const std::vector<std::string>& actions,
                                    const std::string& message, bool cwc = false, int runs = 1)
{
    // Created once, before the loop, so that later runs carry on with the draws where the earlier
    // ones stopped. Seeding inside the loop would make every run equal.
    PseudoRandom random = PseudoRandom::FromFixedSeed(seed);
    std::string printed;
    for (int run = 0; run < runs; ++run) {
        // A fresh state for each run: the previous run's result and message must not leak into the
        // next.
        DecorationState state;
        state.SetCwcMode(cwc);
        state.SetMessage(DecodeUtf8(message));
        for (std::size_t k = 0; k < actions.size(); ++k) {
            // The first action works on the caller's message, each later one on the result before
            // it. With waves then smileys on "hi", the smiley is added to the text that already
            // has its wave.
            if (k > 0)
                state.SetMessage(state.Result());
            const std::string& action = actions[k];
            if (action == "smileys") {
                AddSmileys(state, random);
            } else if (action == "waves") {
                AddWaves(state, random);
            } else if (action == "drawings") {
                AddDrawings(state, random);
            } else {
                const Text copy = state.Message();
                // Takes "case", and treats any other name that reaches this branch as "leet", so a
                // misspelt action in a table would be compared with look-alike symbols.
                TranslationResult result = action == "case" ? ScrambleCase(copy, random) : LeetSpeak(copy, random);
                // A refusal discards what earlier runs had put in `printed`, just as the CLI must
                // print nothing at all when one run of the count is refused.
                if (!std::holds_alternative<Text>(result))
                    return std::nullopt;
                state.SetResult(std::get<Text>(result));
            }
        }
        printed += EncodeUtf8(state.Result()) + "\n";
    }
    return printed;
}

struct StackCase {
    const char* name;
    std::vector<std::string> actions;
};

void PrintTo(const StackCase& c, std::ostream* os) { *os << c.name; }

class CliStackTest : public ::testing::TestWithParam<StackCase> { };

// Compares the CLI byte for byte with Expected under the same seed. Equality therefore needs the
// same draws in the same order, not just the same kind of decoration.
TEST_P(CliStackTest, AppliesTheActionsLeftToRightEachResultBecomingTheNextMessage)
{
    // Accented letters, a comma and a question mark, so that decoding and encoding UTF-8 take part
    // in each case.
    const std::string message = "Salut à tous, ça va ?";
    std::vector<std::string> arguments {"--seed", "2024"};
    arguments.insert(arguments.end(), GetParam().actions.begin(), GetParam().actions.end());
    arguments.push_back(message);
    const CliRun run = RunWith(arguments);
    ASSERT_EQ(run.status, 0) << run.err;
    EXPECT_EQ(run.err, "");
    // value() throws if the engine refused the text, so a refusal fails the test instead of being
    // compared.
    EXPECT_EQ(run.out, Expected(2024, GetParam().actions, message).value());
}

// Smileys and waves appear in both orders, because the order decides which frame is outside.
// SameTwice shows that a repeated action is applied again and not merged.
INSTANTIATE_TEST_SUITE_P(Actions, CliStackTest,
                         ::testing::Values(StackCase {"Smileys", {"smileys"}}, StackCase {"Waves", {"waves"}},
                                           StackCase {"Drawings", {"drawings"}}, StackCase {"Case", {"case"}},
                                           StackCase {"Leet", {"leet"}}, StackCase {"SmileysWaves", {"smileys", "waves"}},
                                           StackCase {"WavesSmileys", {"waves", "smileys"}},
                                           StackCase {"LeetThenDrawings", {"leet", "drawings"}},
                                           StackCase {"SameTwice", {"waves", "waves"}},
                                           StackCase {"AllFive", {"case", "smileys", "leet", "drawings", "waves"}}),
                         CaseName());

TEST(CliStackTest, OuterFrameBelongsToTheLastAction)
{
    // Drawings first, then waves: the drawing code stands inside the wave.
    const CliRun run = RunWith({"--seed", "7", "drawings", "waves", "msg"});
    ASSERT_EQ(run.status, 0);
    // Drops the newline that ends the printed result, so that ends_with sees the wave's right
    // half.
    const Text result = DecodeUtf8(run.out.substr(0, run.out.size() - 1));
    bool framed = false;
    // The wave is drawn, so the test tries each pair of the table, with the space that separates
    // it from the message on either side.
    for (const WavePair& pair : WaveTable) {
        const Text left = Text(pair.Left) + U" ";
        const Text right = U" " + Text(pair.Right);
        if (result.starts_with(left) && result.ends_with(right)) {
            // What remains between the two halves should be the first action's result, for
            // instance "#12 msg #12".
            const Text inner = result.substr(left.size(), result.size() - left.size() - right.size());
            // Such a text has 3 + 1 + 3 + 1 + 3 = 11 characters: a code at 0, " msg " at 3 and the
            // same code again at 8.
            framed = inner.size() == 11 && inner.substr(0, 1) == U"#" && inner.substr(3, 5) == U" msg "
                && inner.substr(0, 3) == inner.substr(8, 3);
        }
    }
    EXPECT_TRUE(framed) << run.out;
}

TEST(CliSeedTest, SameSeedSameOutputOtherSeedOtherOutput)
{
    // Twenty runs of three drawing actions each, so that two different seeds are very unlikely to
    // give equal output by chance.
    const std::vector<std::string> base {"--count", "20", "smileys", "waves", "case", "hello world"};
    auto withSeed = [&](const std::string& seed) {
        std::vector<std::string> arguments {"--seed", seed};
        arguments.insert(arguments.end(), base.begin(), base.end());
        return RunWith(arguments);
    };
    EXPECT_EQ(withSeed("5").out, withSeed("5").out);
    EXPECT_NE(withSeed("5").out, withSeed("6").out);
}

// The one range of --seed, 0 to 2^64 - 1, at its ends and just past them: a
// negative number is refused, not wrapped round to a large one.
struct SeedCase {
    const char* name;
    std::string argument; // "--seed" and its value, or "--seed=value"
    bool accepted;
};

void PrintTo(const SeedCase& c, std::ostream* os) { *os << c.name; }

class SeedRangeTest : public ::testing::TestWithParam<SeedCase> { };

// Tries a value in either spelling of the option. A refused value must be quoted in the message by
// itself, without the option's name in front.
TEST_P(SeedRangeTest, AcceptsExactlyZeroToTheLargest)
{
    const std::string& argument = GetParam().argument;
    const bool joined = argument.rfind("--seed=", 0) == 0;
    // "--seed=" has 7 characters, so "--seed=-1" leaves "-1" as the value to look for in the
    // message.
    const std::string value = joined ? argument.substr(7) : argument;
    std::vector<std::string> arguments = joined ? std::vector<std::string> {argument}
                                                : std::vector<std::string> {"--seed", argument};
    arguments.insert(arguments.end(), {"smileys", "hi"});
    const CliRun run = RunWith(arguments);
    if (GetParam().accepted) {
        EXPECT_EQ(run.status, 0) << run.err;
        EXPECT_EQ(run.err, "");
        EXPECT_EQ(Lines(run.out).size(), 1u);
        return;
    }
    EXPECT_EQ(run.status, 2);
    ExpectOneLineError(run);
    EXPECT_EQ(run.err,
              "glypher-cli: --seed takes a whole number from 0 to 18446744073709551615, not '" + value
                  + "' (see --help)\n");
}

// The refused rows are those a lenient parser would accept. In 64 bits, -1 wraps to
// 18446744073709551615, -18446744073709551615 wraps to 1, and 18446744073709551616, which is 2^64,
// wraps to 0. Minus zero and +1 have values in range, but the sign alone is enough to refuse them.
INSTANTIATE_TEST_SUITE_P(Cases, SeedRangeTest,
                         ::testing::Values(SeedCase {"Zero", "0", true},
                                           SeedCase {"Largest", "18446744073709551615", true},
                                           SeedCase {"LeadingZeros", "0007", true},
                                           SeedCase {"MinusOne", "-1", false},
                                           SeedCase {"MinusOneJoined", "--seed=-1", false},
                                           SeedCase {"MinusZero", "-0", false},
                                           SeedCase {"MinusLargest", "-18446744073709551615", false},
                                           SeedCase {"MostNegativeSigned", "-9223372036854775808", false},
                                           SeedCase {"OnePastLargest", "18446744073709551616", false},
                                           SeedCase {"PlusSign", "+1", false}),
                         CaseName());

TEST(CliSeedTest, LeadingZerosAreTheSameSeed)
{
    // Compares twenty results on each side, so two different seeds would hardly pass as one.
    EXPECT_EQ(RunWith({"--seed", "0007", "--count", "20", "waves", "hi"}).out,
              RunWith({"--seed", "7", "--count", "20", "waves", "hi"}).out);
}

TEST(CliSeedTest, HelpStatesTheRange)
{
    EXPECT_NE(RunWith({"--help"}).out.find("N from 0 to 18446744073709551615"), std::string::npos);
}

TEST(CliSeedTest, WithoutSeedRunsDiffer)
{
    const std::vector<std::string> arguments {"--count", "50", "smileys", "hi"};
    // Two separate calls without a seed. With fifty results in each, equal outputs by pure chance
    // are very unlikely.
    EXPECT_NE(RunWith(arguments).out, RunWith(arguments).out);
}

TEST(CliCountTest, PrintsKResultsEachFromAFreshRun)
{
    const CliRun run = RunWith({"--seed", "11", "--count", "300", "drawings", "x"});
    ASSERT_EQ(run.status, 0);
    EXPECT_EQ(run.out, Expected(11, {"drawings"}, "x", false, 300).value());
    const std::vector<std::string> lines = Lines(run.out);
    ASSERT_EQ(lines.size(), 300u);
    EXPECT_GT(std::set<std::string>(lines.begin(), lines.end()).size(), 5u) << "runs re-seed and differ";
}

TEST(CliCountTest, AcceptsTheBoundsOneAndOneHundredThousand)
{
    EXPECT_EQ(Lines(RunWith({"--count", "1", "waves", "x"}).out).size(), 1u);
    const CliRun run = RunWith({"--count", "100000", "drawings", "x"});
    ASSERT_EQ(run.status, 0);
    // Counts newlines directly, which equals the number of results because the message itself
    // holds none. The run has no seed, since the contents do not matter here.
    EXPECT_EQ(std::count(run.out.begin(), run.out.end(), '\n'), 100000);
}

// Both runs share seed, count and message, so --cwc is the only difference between them.
TEST(CliCwcTest, SelectsTheCwcSetOfDrawingCodes)
{
    const CliRun cwc = RunWith({"--cwc", "--seed", "3", "--count", "400", "drawings", "x"});
    const CliRun ordinary = RunWith({"--seed", "3", "--count", "400", "drawings", "x"});
    EXPECT_EQ(cwc.out, Expected(3, {"drawings"}, "x", true, 400).value());
    EXPECT_EQ(ordinary.out, Expected(3, {"drawings"}, "x", false, 400).value());
    // Both searches rely on the fixed seed: 400 draws of seed 3 do reach this code. The message
    // "x" holds no #, so in the ordinary output a "#3" could come only from a drawing code.
    EXPECT_NE(cwc.out.find("#44 x #44"), std::string::npos);
    EXPECT_EQ(ordinary.out.find("#3"), std::string::npos);
}

struct InputCase {
    const char* name;
    // The raw bytes on standard input; `message` below is what must be left of them.
    std::string input;
    std::string message;
};

void PrintTo(const InputCase& c, std::ostream* os) { *os << c.name; }

class CliStandardInputTest : public ::testing::TestWithParam<InputCase> { };

// Checks the result against the engine's for the trimmed message, then repeats the run with a bare
// "--": when nothing follows the dashes, the message still comes from standard input.
TEST_P(CliStandardInputTest, ReadsTheMessageWithOneTrailingNewlineRemoved)
{
    const CliRun run = RunWith({"--seed", "9", "drawings"}, GetParam().input);
    ASSERT_EQ(run.status, 0) << run.err;
    EXPECT_EQ(run.out, Expected(9, {"drawings"}, GetParam().message).value());
    const CliRun dashes = RunWith({"--seed", "9", "drawings", "--"}, GetParam().input);
    EXPECT_EQ(dashes.out, run.out);
}

// At most one newline goes, and only from the end: two leave one, an inner one stays, and a
// carriage return before it is kept as part of the message. Empty input is a valid empty message,
// not an error.
INSTANTIATE_TEST_SUITE_P(Cases, CliStandardInputTest,
                         ::testing::Values(InputCase {"OneNewline", "bonjour\n", "bonjour"},
                                           InputCase {"NoNewline", "bonjour", "bonjour"},
                                           InputCase {"TwoNewlines", "bonjour\n\n", "bonjour\n"},
                                           InputCase {"CarriageReturnKept", "bonjour\r\n", "bonjour\r"},
                                           InputCase {"Empty", "", ""}, InputCase {"OnlyNewline", "\n", ""},
                                           InputCase {"InnerNewline", "a\nb\n", "a\nb"},
                                           InputCase {"Utf8", "\xC3\xA7\xE2\x82\xAC\n", "\xC3\xA7\xE2\x82\xAC"}),
                         CaseName());

struct MessageCase {
    const char* name;
    std::vector<std::string> arguments;
    std::string message;
};

void PrintTo(const MessageCase& c, std::ostream* os) { *os << c.name; }

class CliMessageTest : public ::testing::TestWithParam<MessageCase> { };

// Standard input holds a decoy text, so a run that read it in spite of the argument would print
// something else and fail.
TEST_P(CliMessageTest, TakesTheMessageFromTheArguments)
{
    std::vector<std::string> arguments {"--seed", "4"};
    arguments.insert(arguments.end(), GetParam().arguments.begin(), GetParam().arguments.end());
    const CliRun run = RunWith(arguments, "from standard input");
    ASSERT_EQ(run.status, 0) << run.err;
    EXPECT_EQ(run.out, Expected(4, {"drawings"}, GetParam().message).value());
}

// Only the first "--" ends the options, so a second one is the message, and a lone "-" is a
// message as well. An empty argument counts as given and does not fall back to standard input. The
// trailing newline stays, because trimming is for standard input only.
INSTANTIATE_TEST_SUITE_P(
    Cases, CliMessageTest,
    ::testing::Values(MessageCase {"Plain", {"drawings", "hi there"}, "hi there"},
                      MessageCase {"Empty", {"drawings", ""}, ""},
                      MessageCase {"AfterDashes", {"drawings", "--", "hi"}, "hi"},
                      MessageCase {"OptionLikeAfterDashes", {"drawings", "--", "--cwc"}, "--cwc"},
                      MessageCase {"ActionNameAfterDashes", {"drawings", "--", "waves"}, "waves"},
                      MessageCase {"DashesAfterDashes", {"drawings", "--", "--"}, "--"},
                      MessageCase {"LoneDash", {"drawings", "-"}, "-"},
                      MessageCase {"TrailingNewlineKept", {"drawings", "hi\n"}, "hi\n"},
                      MessageCase {"OptionsAfterTheAction", {"drawings", "--count", "1", "hi"}, "hi"}),
    CaseName());

struct TooLongCase {
    const char* name;
    std::vector<std::string> actions;
    // Both bytes and characters, since the message is the letter a repeated.
    std::size_t length;
    int status;
};

void PrintTo(const TooLongCase& c, std::ostream* os) { *os << c.name; }

class CliTooLongTest : public ::testing::TestWithParam<TooLongCase> { };

TEST_P(CliTooLongTest, RefusedTranslationExitsWithOneAndPrintsNothing)
{
    const TooLongCase& c = GetParam();
    // No seed: each row's outcome has to hold whatever is drawn, in all three runs.
    std::vector<std::string> arguments {"--count", "3"};
    arguments.insert(arguments.end(), c.actions.begin(), c.actions.end());
    arguments.push_back(std::string(c.length, 'a'));
    const CliRun run = RunWith(arguments);
    EXPECT_EQ(run.status, c.status);
    if (c.status == 1) {
        ExpectOneLineError(run);
        // The message must name the limit, so that the user knows how far to shorten the text.
        EXPECT_NE(run.err.find("32766"), std::string::npos) << run.err;
    } else {
        EXPECT_EQ(run.err, "");
        EXPECT_EQ(Lines(run.out).size(), 3u);
    }
}

// The limit applies to the text that enters a translation. From 32759, a smiley gives at least
// 32759 + 8 = 32767, one too many for the next action, whichever form is drawn. Frames have no
// limit, so a text translated at 32766 may still grow afterwards, and 200000 characters pass when
// no translation follows.
INSTANTIATE_TEST_SUITE_P(Cases, CliTooLongTest,
                         ::testing::Values(TooLongCase {"CaseAtLimit", {"case"}, 32766, 0},
                                           TooLongCase {"LeetAtLimit", {"leet"}, 32766, 0},
                                           TooLongCase {"CaseOneOver", {"case"}, 32767, 1},
                                           TooLongCase {"LeetOneOver", {"leet"}, 32767, 1},
                                           TooLongCase {"LeetFarOver", {"leet"}, 200000, 1},
                                           // The smiley makes the next message 8 or 10 characters longer.
                                           TooLongCase {"GrownBySmileys", {"smileys", "case"}, 32759, 1},
                                           TooLongCase {"TranslatedThenFramed", {"leet", "waves"}, 32766, 0},
                                           TooLongCase {"FramesNeverRefuse", {"smileys", "waves"}, 200000, 0}),
                         CaseName());

// Each euro sign takes 3 bytes, so 32766 of them make 98298 bytes; a limit that counted bytes
// would refuse this text. The output equals the input because look-alike symbols leave this
// character as it is.
TEST(CliTooLongTest, LimitCountsCharactersNotBytes)
{
    std::string euros;
    for (int i = 0; i < 32766; ++i)
        euros += "\xE2\x82\xAC";
    const CliRun run = RunWith({"leet", euros});
    EXPECT_EQ(run.status, 0);
    EXPECT_EQ(run.out, euros + "\n");
}


// A message near the limit behind a frame of random length: whether a run is
// refused depends on the draws. A refusal still prints nothing, and a stack
// that passes prints exactly what the engine gives with the same draws.
struct BandCase {
    const char* name;
    std::vector<std::string> actions;
    std::size_t length;
};

void PrintTo(const BandCase& c, std::ostream* os) { *os << c.name; }

class CliRefusalByDrawTest : public ::testing::TestWithParam<BandCase> { };

// Asks Expected for each seed whether the engine refuses, and holds the CLI to the same answer:
// the full output with status 0, or one error line with status 1 and no output.
TEST_P(CliRefusalByDrawTest, RefusalPrintsNothingAndAPassingRunIsUnchanged)
{
    const BandCase& c = GetParam();
    const std::string message(c.length, 'a');
    int passed = 0;
    int refusedAfterAPassingRun = 0;
    for (std::uint64_t seed = 0; seed < 120; ++seed) {
        // Gives counts of 1, 2 and 3 in turn, so that a refusal can fall on a later run.
        const int count = 1 + static_cast<int>(seed % 3);
        std::vector<std::string> arguments {"--seed", std::to_string(seed), "--count", std::to_string(count)};
        arguments.insert(arguments.end(), c.actions.begin(), c.actions.end());
        arguments.push_back(message);
        const CliRun run = RunWith(arguments);
        const std::optional<std::string> expected = Expected(seed, c.actions, message, false, count);
        if (expected) {
            ++passed;
            EXPECT_EQ(run.status, 0) << "seed " << seed;
            // A plain comparison, because EXPECT_EQ would print both texts, each tens of thousands
            // of characters long, on a failure.
            EXPECT_TRUE(run.out == *expected) << "seed " << seed;
        } else {
            // Expected with a single run tells whether the first run passed. If it did and the
            // whole count was refused, a good result existed before the refusal, and the CLI must
            // not have printed it.
            if (count > 1 && Expected(seed, c.actions, message, false, 1))
                ++refusedAfterAPassingRun;
            EXPECT_EQ(run.status, 1) << "seed " << seed;
            ExpectOneLineError(run);
        }
    }
    // These two checks keep the loop from proving nothing: without them, lengths at which every
    // seed is refused, or at which the first run always decides, would pass unnoticed.
    EXPECT_GT(passed, 0) << "no seed passed: the band is not reached";
    EXPECT_GT(refusedAfterAPassingRun, 0) << "no run was refused after a passing one";
}

// Each length lies inside the range of what the frames add. At 9 below the limit, a smiley of 8
// ends one under it and passes, while one of 10 ends one over it and is refused. A drawing adds 8
// more, so that sum is 16 or 18 against a margin of 17. With 40, waves of up to 40 characters pass
// and longer ones are refused.
INSTANTIATE_TEST_SUITE_P(
    Cases, CliRefusalByDrawTest,
    ::testing::Values(
        // A smiley adds 8 characters without its digit, 10 with one.
        BandCase {"SmileyBeforeCase", {"smileys", "case"}, MaxTranslatableLength - 9},
        // Waves add from 14 to 86 characters.
        BandCase {"WaveBeforeLeet", {"waves", "leet"}, MaxTranslatableLength - 40},
        BandCase {"DrawingSmileyLeet", {"drawings", "smileys", "leet"}, MaxTranslatableLength - 17},
        BandCase {"TranslatedTwice", {"case", "smileys", "leet"}, MaxTranslatableLength - 9}),
    CaseName());

// Takes the first `capacity` bytes and refuses the rest, as a full disk does.
class LimitedSink : public std::streambuf {
public:
    // The default capacity is the largest size_t, which in practice means no limit.
    explicit LimitedSink(std::size_t capacity = std::string::npos) : capacity_(capacity) { }
    const std::string& Taken() const { return taken_; }
    std::size_t LargestWrite() const { return largest_; }

protected:
    // Returning less than `n` is how a stream buffer reports a short write; the ostream then sets
    // badbit. With a capacity of 30 and 28 bytes taken, a write of 5 stores 2 and returns 2.
    std::streamsize xsputn(const char* bytes, std::streamsize n) override
    {
        const auto wanted = static_cast<std::size_t>(n);
        // Records the size asked for, even if only part of it is taken, so it shows how much the
        // writer passed in one call.
        largest_ = std::max(largest_, wanted);
        const std::size_t taken = std::min(wanted, capacity_ - taken_.size());
        taken_.append(bytes, taken);
        return static_cast<std::streamsize>(taken);
    }
    // No put area is ever set, so single characters arrive here one by one. They go through xsputn
    // to obey the same capacity and size record.
    int_type overflow(int_type c) override
    {
        // An end-of-file argument means there is no character to store; any value other than eof
        // reports success.
        if (traits_type::eq_int_type(c, traits_type::eof()))
            return traits_type::not_eof(c);
        const char byte = traits_type::to_char_type(c);
        return xsputn(&byte, 1) == 1 ? c : traits_type::eof();
    }

private:
    std::size_t capacity_;
    std::string taken_;
    std::size_t largest_ = 0;
};

// Serves `good` bytes of 'a', then fails the way a file buffer does when read(2) fails.
class FailingSource : public std::streambuf {
public:
    explicit FailingSource(std::size_t good) : left_(good) { }

protected:
    // Called when the window is used up. The exception leaves the buffer, and the istream's input
    // functions catch it and set badbit, passing it on only if the stream was told to throw.
    int_type underflow() override
    {
        // Once `left_` is 0 it stays 0, so each later read fails as well. A test can therefore use
        // one source for several runs.
        if (left_ == 0)
            throw std::ios_base::failure("read error");
        const std::size_t n = std::min(left_, sizeof window_);
        left_ -= n;
        std::fill_n(window_, n, 'a');
        // Makes the filled part of the window readable; without it the stream would find no
        // characters and come back here.
        setg(window_, window_, window_ + n);
        return traits_type::to_int_type(window_[0]);
    }

private:
    std::size_t left_;
    char window_[4096];
};

// Serves `size` bytes of 'a' (the last one a newline when asked) without holding
// them, and counts what was taken: a stand-in for a huge file or /dev/zero.
class LongSource : public std::streambuf {
public:
    // The size includes the newline when there is one, so a source of 10 bytes then serves nine
    // letters and the newline.
    LongSource(std::size_t size, bool endsWithNewline) : size_(size), newline_(endsWithNewline) { }
    std::size_t Served() const { return served_; }

protected:
    int_type underflow() override
    {
        if (served_ == size_)
            return traits_type::eof();
        // Bytes count as served when they enter the window, before the reader has taken them, so
        // the count can run ahead by up to one window of 4096.
        const std::size_t n = std::min(size_ - served_, sizeof window_);
        std::fill_n(window_, n, 'a');
        served_ += n;
        // True only in the chunk that reaches the full size. The chunk has at least one byte,
        // because the end was ruled out above, so n - 1 is a valid index.
        if (newline_ && served_ == size_)
            window_[n - 1] = '\n';
        setg(window_, window_, window_ + n);
        return traits_type::to_int_type(window_[0]);
    }

private:
    std::size_t size_;
    bool newline_;
    std::size_t served_ = 0;
    char window_[4096];
};

// Runs the CLI on buffers the caller supplies. The streams made here do not own them, so the
// caller can look into its sink or source afterwards; only standard error is returned as text.
CliRun RunWithStreams(const std::vector<std::string>& arguments, std::streambuf& input, std::streambuf& output)
{
    std::istream in(&input);
    std::ostream out(&output);
    std::ostringstream err;
    const int status = RunCli(arguments, in, out, err);
    return {status, {}, err.str()};
}

// Uses the largest single write as evidence: if results were gathered first, one write would be
// longer than the longest line.
TEST(CliStreamingTest, WritesEachResultAsItIsMade)
{
    std::istringstream unused;
    LimitedSink sink;
    const CliRun run = RunWithStreams({"--seed", "12", "--count", "500", "smileys", "waves", "hi"}, *unused.rdbuf(), sink);
    ASSERT_EQ(run.status, 0) << run.err;
    const std::string expected = Expected(12, {"smileys", "waves"}, "hi", false, 500).value();
    EXPECT_TRUE(sink.Taken() == expected);
    std::size_t longestLine = 0;
    // The extra 1 is the newline, which may be written together with its line.
    for (const std::string& line : Lines(expected))
        longestLine = std::max(longestLine, line.size() + 1);
    EXPECT_LE(sink.LargestWrite(), longestLine) << "results are written one by one, never gathered";
}

struct WriteFaultCase {
    const char* name;
    std::vector<std::string> arguments;
    // Bytes the output takes before it refuses: `room`, or the full output less `room`.
    std::size_t room;
    // True measures `room` back from the end: 1 refuses just the last byte, 0 leaves exactly
    // enough.
    bool lessThanAll;
    int status;
};

void PrintTo(const WriteFaultCase& c, std::ostream* os) { *os << c.name; }

class CliWriteFaultTest : public ::testing::TestWithParam<WriteFaultCase> { };

// Runs the command once in full to learn its output, then again into a sink that fills up. Both
// runs must produce the same text, so each row that draws has a --seed.
TEST_P(CliWriteFaultTest, StopsAtTheFirstRefusedWriteWithStatusThree)
{
    const WriteFaultCase& c = GetParam();
    const CliRun full = RunWith(c.arguments);
    ASSERT_EQ(full.status, 0);
    const std::size_t capacity = c.lessThanAll ? full.out.size() - c.room : c.room;
    std::istringstream unused;
    LimitedSink sink(capacity);
    const CliRun run = RunWithStreams(c.arguments, *unused.rdbuf(), sink);
    EXPECT_EQ(run.status, c.status);
    // Nothing may be skipped or written again after the refusal; whatever got through has to be an
    // exact prefix.
    EXPECT_TRUE(sink.Taken() == full.out.substr(0, capacity)) << "what was taken is the start of the output";
    if (c.status == 3)
        EXPECT_EQ(run.err, "glypher-cli: cannot write standard output\n");
    else
        EXPECT_EQ(run.err, "");
}

// In the midway row each result is "#NN x #NN" and a newline, 10 bytes, so 1000 bytes hold 100 of
// the 100000 results. The last two rows differ by one byte: when the final newline is refused the
// status is 3, and when it fits the status is 0.
INSTANTIATE_TEST_SUITE_P(
    Cases, CliWriteFaultTest,
    ::testing::Values(WriteFaultCase {"NothingTaken", {"--seed", "1", "smileys", "a"}, 0, false, 3},
                      WriteFaultCase {"HelpNothingTaken", {"--help"}, 0, false, 3},
                      WriteFaultCase {"HelpOneByteShort", {"--help"}, 1, true, 3},
                      WriteFaultCase {"MidwayThroughTheCount", {"--seed", "3", "--count", "100000", "drawings", "x"}, 1000, false, 3},
                      WriteFaultCase {"LastNewlineRefused", {"--seed", "3", "--count", "50", "waves", "x"}, 1, true, 3},
                      WriteFaultCase {"ExactlyEnoughRoom", {"--seed", "3", "--count", "50", "waves", "x"}, 0, true, 0}),
    CaseName());

TEST(CliWriteFaultTest, AStreamToldToThrowGivesTheSameStatuses)
{
    // No limit, no room, and a stop part way. Each of the nine results has at least 2 + 8
    // characters and a newline, so the whole output is at least 99 bytes and 30 falls inside it.
    for (const std::size_t room : {std::string::npos, std::size_t {0}, std::size_t {30}}) {
        LimitedSink sink(room);
        std::istringstream in;
        std::ostream out(&sink);
        // A refused write now throws out of the stream call. RunCli has to turn that into status 3
        // and its usual message instead of letting the exception reach the caller.
        out.exceptions(std::ios_base::badbit | std::ios_base::failbit);
        std::ostringstream err;
        err.exceptions(std::ios_base::badbit | std::ios_base::failbit);
        const int status = RunCli({"--seed", "6", "--count", "9", "smileys", "hi"}, in, out, err);
        EXPECT_EQ(status, room == std::string::npos ? 0 : 3) << room;
        EXPECT_EQ(err.str(), room == std::string::npos ? "" : "glypher-cli: cannot write standard output\n");
    }
}

struct ReadFaultCase {
    const char* name;
    std::size_t goodBytes;
};

void PrintTo(const ReadFaultCase& c, std::ostream* os) { *os << c.name; }

class CliReadFaultTest : public ::testing::TestWithParam<ReadFaultCase> { };

// The bytes read before the failure must not be used as a message: nothing is printed for either
// action. The source is shared, so the second run fails at its very first read.
TEST_P(CliReadFaultTest, ExitsWithFourAndOneLineInsteadOfThrowing)
{
    FailingSource source(GetParam().goodBytes);
    LimitedSink sink;
    for (const char* action : {"smileys", "leet"}) {
        const CliRun run = RunWithStreams({action}, source, sink);
        EXPECT_EQ(run.status, 4);
        EXPECT_EQ(run.err, "glypher-cli: cannot read standard input\n");
        EXPECT_EQ(sink.Taken(), "");
    }
}

// 300000 bytes need many fills of the 4096-byte window and still lie below the input cap, so the
// status 4 comes from the read error and not from too long an input.
INSTANTIATE_TEST_SUITE_P(Cases, CliReadFaultTest,
                         ::testing::Values(ReadFaultCase {"AtOnce", 0}, ReadFaultCase {"AfterOneByte", 1},
                                           ReadFaultCase {"AfterSomeText", 100},
                                           ReadFaultCase {"AfterSeveralChunks", 300000}),
                         CaseName());

TEST(CliReadFaultTest, AStreamToldToThrowGivesTheSameStatuses)
{
    auto runOn = [](std::istream& in) {
        // With eofbit included, even the ordinary end of input throws, so RunCli has to tell a
        // normal end from a failed read. Setting the mask is harmless here, as it throws at once
        // only if one of the bits is already set.
        in.exceptions(std::ios_base::badbit | std::ios_base::failbit | std::ios_base::eofbit);
        std::ostringstream out;
        std::ostringstream err;
        const int status = RunCli({"--seed", "6", "drawings"}, in, out, err);
        return CliRun {status, out.str(), err.str()};
    };
    std::istringstream text("bonjour\n");
    // Ends normally: the message is complete and must be decorated as on a quiet stream.
    const CliRun good = runOn(text);
    EXPECT_EQ(good.status, 0) << good.err;
    EXPECT_EQ(good.out, Expected(6, {"drawings"}, "bonjour").value());
    FailingSource failing(20);
    std::istream broken(&failing);
    const CliRun bad = runOn(broken);
    EXPECT_EQ(bad.status, 4);
    EXPECT_EQ(bad.err, "glypher-cli: cannot read standard input\n");
}

struct InputSizeCase {
    const char* name;
    std::size_t size;
    bool endsWithNewline;
    int status;
};

void PrintTo(const InputSizeCase& c, std::ostream* os) { *os << c.name; }

class CliInputCapTest : public ::testing::TestWithParam<InputSizeCase> { };

TEST_P(CliInputCapTest, ReadsAtMostTheCapAndRefusesMore)
{
    const InputSizeCase& c = GetParam();
    LongSource source(c.size, c.endsWithNewline);
    LimitedSink sink;
    const CliRun run = RunWithStreams({"--seed", "2", "drawings"}, source, sink);
    EXPECT_EQ(run.status, c.status) << run.err;
    // The cap is an exact multiple of the window, so the one byte read past it pulls in one more
    // window; hence the 4096. A reader that took in everything before checking would go far beyond
    // this in the largest case.
    EXPECT_LE(source.Served(), MaxInputBytes + 4096) << "reading stops one byte past the cap";
    if (c.status == 0) {
        const std::size_t messageLength = c.size - (c.endsWithNewline ? 1 : 0);
        // The drawing adds two codes of 3 characters and two spaces, 8 in all, and the last 1 is
        // the output's newline. At the cap without a newline this is 4194304 + 9 = 4194313 bytes.
        EXPECT_EQ(sink.Taken().size(), messageLength + 8 + 1);
        EXPECT_EQ(sink.Taken().substr(3, 2), " a");
    } else {
        EXPECT_EQ(run.err, "glypher-cli: standard input holds more than 4194304 bytes (4 MiB); pass a shorter message\n");
        EXPECT_EQ(sink.Taken(), "");
    }
}

// The cap counts bytes as read, before the trailing newline is removed: one byte over is refused
// even if that byte is the newline and the message alone would fit.
INSTANTIATE_TEST_SUITE_P(Cases, CliInputCapTest,
                         ::testing::Values(InputSizeCase {"AtTheCap", MaxInputBytes, false, 0},
                                           InputSizeCase {"AtTheCapWithNewline", MaxInputBytes, true, 0},
                                           InputSizeCase {"OneByteOver", MaxInputBytes + 1, false, 4},
                                           InputSizeCase {"OneByteOverWithNewline", MaxInputBytes + 1, true, 4},
                                           InputSizeCase {"FarOver", std::size_t {1} << 32, false, 4}),
                         CaseName());

// Standard error may be closed too: the status still tells what happened.
TEST(CliClosedErrorTest, EveryStatusSurvivesAFailingStandardError)
{
    struct Case {
        std::vector<std::string> arguments;
        // Bytes standard output accepts; 0 refuses all output, npos none.
        std::size_t outputCapacity;
        // Bytes standard input serves before it fails.
        std::size_t goodInput;
        int status;
    };
    // One row for each status from 0 to 4. The rows with a message argument have an input that
    // fails at once, so they would end with 4 if standard input were read needlessly.
    const Case cases[] = {
        {{"--seed", "1", "smileys", "a"}, std::string::npos, 0, 0},
        {{"leet", std::string(MaxTranslatableLength + 1, 'a')}, std::string::npos, 0, 1},
        {{"dance", "a"}, std::string::npos, 0, 2},
        {{"smileys", "a"}, 0, 0, 3},
        {{"smileys"}, std::string::npos, 10, 4},
    };
    for (const Case& c : cases) {
        FailingSource source(c.goodInput);
        LimitedSink sink(c.outputCapacity);
        // Takes no byte at all, so the error line is lost and the returned status is all that can
        // be checked.
        LimitedSink closed(0);
        std::istream in(&source);
        std::ostream out(&sink);
        std::ostream err(&closed);
        EXPECT_EQ(RunCli(c.arguments, in, out, err), c.status) << c.arguments.front();
    }
}

TEST(CliHelpTest, DocumentsEveryExitStatusAndTheInputCap)
{
    const std::string help = RunWith({"--help"}).out;
    for (const char* status : {"0 done", "1 message too long", "2 usage error", "3 standard output", "4 standard input"})
        EXPECT_NE(help.find(status), std::string::npos) << status;
    // Built from the constant the reader uses, so changing the cap without updating the help text
    // fails here.
    EXPECT_NE(help.find(std::to_string(MaxInputBytes) + " bytes"), std::string::npos);
}

} // namespace
} // namespace glypher::cli
