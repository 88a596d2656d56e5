// glypher-cli's interface, run in-process through RunCli: parsing, stacking,
// standard input, seeds and counts, and the three exit statuses.
#include <gtest/gtest.h>

#include <algorithm>
#include <optional>
#include <set>
#include <sstream>

#include "CliApp.hpp"
#include "glypher/Glypher.hpp"

namespace glypher::cli {
namespace {

struct CliRun {
    int status;
    std::string out;
    std::string err;
};

CliRun RunWith(const std::vector<std::string>& arguments, const std::string& input = "")
{
    std::istringstream in(input);
    std::ostringstream out;
    std::ostringstream err;
    const int status = RunCli(arguments, in, out, err);
    return {status, out.str(), err.str()};
}

std::vector<std::string> Lines(const std::string& text)
{
    std::vector<std::string> lines;
    std::size_t start = 0;
    while (start < text.size()) {
        const std::size_t end = text.find('\n', start);
        if (end == std::string::npos) {
            lines.push_back(text.substr(start));
            break;
        }
        lines.push_back(text.substr(start, end - start));
        start = end + 1;
    }
    return lines;
}

void ExpectOneLineError(const CliRun& run)
{
    EXPECT_EQ(run.out, "") << "nothing on standard output";
    ASSERT_FALSE(run.err.empty());
    EXPECT_EQ(std::count(run.err.begin(), run.err.end(), '\n'), 1) << run.err;
    EXPECT_EQ(run.err.back(), '\n');
    EXPECT_EQ(run.err.rfind("glypher-cli: ", 0), 0u) << run.err;
}

struct UsageCase {
    const char* name;
    std::vector<std::string> arguments;
    std::string input;
};

class UsageErrorTest : public ::testing::TestWithParam<UsageCase> { };

TEST_P(UsageErrorTest, ExitsWithTwoAndOneLineOnStandardError)
{
    const CliRun run = RunWith(GetParam().arguments, GetParam().input);
    EXPECT_EQ(run.status, 2);
    ExpectOneLineError(run);
}

const std::string Overlong = "\xC0\xAF";
const std::string Surrogate = "\xED\xA0\x80";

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
    [](const auto& testCase) { return std::string(testCase.param.name); });

TEST(UsageErrorTest, NamesTheOffendingWordWithControlCharactersEscaped)
{
    EXPECT_EQ(RunWith({"smile", "hi"}).err, "glypher-cli: unknown action 'smile' (see --help)\n");
    EXPECT_EQ(RunWith({"smi\nle\x7F", "hi"}).err, "glypher-cli: unknown action 'smi\\x0ale\\x7f' (see --help)\n");
}

TEST(CliHelpTest, PrintsTheUsageAndSucceeds)
{
    for (const std::vector<std::string>& arguments :
         {std::vector<std::string> {"--help"}, {"-h"}, {"smileys", "--help"}, {"--bogus", "--help"}}) {
        const CliRun run = RunWith(arguments);
        EXPECT_EQ(run.status, 0);
        EXPECT_EQ(run.out.rfind("usage: glypher-cli [--cwc] [--seed N] [--count K] ACTION... [--] [MESSAGE]\n", 0), 0u);
        for (const char* action : {"smileys", "waves", "drawings", "case", "leet"})
            EXPECT_NE(run.out.find(action), std::string::npos) << action;
        EXPECT_EQ(run.err, "");
    }
}

TEST(CliHelpTest, AfterDashesHelpIsTheMessage)
{
    const CliRun run = RunWith({"--seed", "1", "drawings", "--", "--help"});
    EXPECT_EQ(run.status, 0);
    ASSERT_EQ(run.out.size(), std::string("#00 --help #00\n").size());
    EXPECT_EQ(run.out.substr(3, 8), " --help ");
}

// What the engine gives for these actions on this message, run as the CLI
// promises: one fixed-seed generator, each result the next message.
std::optional<std::string> Expected(std::uint64_t seed, const std::vector<std::string>& actions,
                                    const std::string& message, bool cwc = false, int runs = 1)
{
    PseudoRandom random = PseudoRandom::FromFixedSeed(seed);
    std::string printed;
    for (int run = 0; run < runs; ++run) {
        DecorationState state;
        state.SetCwcMode(cwc);
        state.SetMessage(DecodeUtf8(message));
        for (std::size_t k = 0; k < actions.size(); ++k) {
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
                TranslationResult result = action == "case" ? ScrambleCase(copy, random) : LeetSpeak(copy, random);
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

class CliStackTest : public ::testing::TestWithParam<StackCase> { };

TEST_P(CliStackTest, AppliesTheActionsLeftToRightEachResultBecomingTheNextMessage)
{
    const std::string message = "Salut à tous, ça va ?";
    std::vector<std::string> arguments {"--seed", "2024"};
    arguments.insert(arguments.end(), GetParam().actions.begin(), GetParam().actions.end());
    arguments.push_back(message);
    const CliRun run = RunWith(arguments);
    ASSERT_EQ(run.status, 0) << run.err;
    EXPECT_EQ(run.err, "");
    EXPECT_EQ(run.out, Expected(2024, GetParam().actions, message).value());
}

INSTANTIATE_TEST_SUITE_P(Actions, CliStackTest,
                         ::testing::Values(StackCase {"Smileys", {"smileys"}}, StackCase {"Waves", {"waves"}},
                                           StackCase {"Drawings", {"drawings"}}, StackCase {"Case", {"case"}},
                                           StackCase {"Leet", {"leet"}}, StackCase {"SmileysWaves", {"smileys", "waves"}},
                                           StackCase {"WavesSmileys", {"waves", "smileys"}},
                                           StackCase {"LeetThenDrawings", {"leet", "drawings"}},
                                           StackCase {"SameTwice", {"waves", "waves"}},
                                           StackCase {"AllFive", {"case", "smileys", "leet", "drawings", "waves"}}),
                         [](const auto& testCase) { return std::string(testCase.param.name); });

TEST(CliStackTest, OuterFrameBelongsToTheLastAction)
{
    // Drawings first, then waves: the drawing code stands inside the wave.
    const CliRun run = RunWith({"--seed", "7", "drawings", "waves", "msg"});
    ASSERT_EQ(run.status, 0);
    const Text result = DecodeUtf8(run.out.substr(0, run.out.size() - 1));
    bool framed = false;
    for (const WavePair& pair : WaveTable) {
        const Text left = Text(pair.Left) + U" ";
        const Text right = U" " + Text(pair.Right);
        if (result.starts_with(left) && result.ends_with(right)) {
            const Text inner = result.substr(left.size(), result.size() - left.size() - right.size());
            framed = inner.size() == 11 && inner.substr(0, 1) == U"#" && inner.substr(3, 5) == U" msg "
                && inner.substr(0, 3) == inner.substr(8, 3);
        }
    }
    EXPECT_TRUE(framed) << run.out;
}

TEST(CliSeedTest, SameSeedSameOutputOtherSeedOtherOutput)
{
    const std::vector<std::string> base {"--count", "20", "smileys", "waves", "case", "hello world"};
    auto withSeed = [&](const std::string& seed) {
        std::vector<std::string> arguments {"--seed", seed};
        arguments.insert(arguments.end(), base.begin(), base.end());
        return RunWith(arguments);
    };
    EXPECT_EQ(withSeed("5").out, withSeed("5").out);
    EXPECT_NE(withSeed("5").out, withSeed("6").out);
    EXPECT_EQ(withSeed("-1").status, 0);
    EXPECT_EQ(withSeed("18446744073709551615").status, 0);
}

TEST(CliSeedTest, WithoutSeedRunsDiffer)
{
    const std::vector<std::string> arguments {"--count", "50", "smileys", "hi"};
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
    EXPECT_EQ(std::count(run.out.begin(), run.out.end(), '\n'), 100000);
}

TEST(CliCwcTest, SelectsTheCwcSetOfDrawingCodes)
{
    const CliRun cwc = RunWith({"--cwc", "--seed", "3", "--count", "400", "drawings", "x"});
    const CliRun ordinary = RunWith({"--seed", "3", "--count", "400", "drawings", "x"});
    EXPECT_EQ(cwc.out, Expected(3, {"drawings"}, "x", true, 400).value());
    EXPECT_EQ(ordinary.out, Expected(3, {"drawings"}, "x", false, 400).value());
    EXPECT_NE(cwc.out.find("#44 x #44"), std::string::npos);
    EXPECT_EQ(ordinary.out.find("#3"), std::string::npos);
}

struct InputCase {
    const char* name;
    std::string input;
    std::string message;
};

class CliStandardInputTest : public ::testing::TestWithParam<InputCase> { };

TEST_P(CliStandardInputTest, ReadsTheMessageWithOneTrailingNewlineRemoved)
{
    const CliRun run = RunWith({"--seed", "9", "drawings"}, GetParam().input);
    ASSERT_EQ(run.status, 0) << run.err;
    EXPECT_EQ(run.out, Expected(9, {"drawings"}, GetParam().message).value());
    const CliRun dashes = RunWith({"--seed", "9", "drawings", "--"}, GetParam().input);
    EXPECT_EQ(dashes.out, run.out);
}

INSTANTIATE_TEST_SUITE_P(Cases, CliStandardInputTest,
                         ::testing::Values(InputCase {"OneNewline", "bonjour\n", "bonjour"},
                                           InputCase {"NoNewline", "bonjour", "bonjour"},
                                           InputCase {"TwoNewlines", "bonjour\n\n", "bonjour\n"},
                                           InputCase {"CarriageReturnKept", "bonjour\r\n", "bonjour\r"},
                                           InputCase {"Empty", "", ""}, InputCase {"OnlyNewline", "\n", ""},
                                           InputCase {"InnerNewline", "a\nb\n", "a\nb"},
                                           InputCase {"Utf8", "\xC3\xA7\xE2\x82\xAC\n", "\xC3\xA7\xE2\x82\xAC"}),
                         [](const auto& testCase) { return std::string(testCase.param.name); });

struct MessageCase {
    const char* name;
    std::vector<std::string> arguments;
    std::string message;
};

class CliMessageTest : public ::testing::TestWithParam<MessageCase> { };

TEST_P(CliMessageTest, TakesTheMessageFromTheArguments)
{
    std::vector<std::string> arguments {"--seed", "4"};
    arguments.insert(arguments.end(), GetParam().arguments.begin(), GetParam().arguments.end());
    const CliRun run = RunWith(arguments, "from standard input");
    ASSERT_EQ(run.status, 0) << run.err;
    EXPECT_EQ(run.out, Expected(4, {"drawings"}, GetParam().message).value());
}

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
    [](const auto& testCase) { return std::string(testCase.param.name); });

struct TooLongCase {
    const char* name;
    std::vector<std::string> actions;
    std::size_t length;
    int status;
};

class CliTooLongTest : public ::testing::TestWithParam<TooLongCase> { };

TEST_P(CliTooLongTest, RefusedTranslationExitsWithOneAndPrintsNothing)
{
    const TooLongCase& c = GetParam();
    std::vector<std::string> arguments {"--count", "3"};
    arguments.insert(arguments.end(), c.actions.begin(), c.actions.end());
    arguments.push_back(std::string(c.length, 'a'));
    const CliRun run = RunWith(arguments);
    EXPECT_EQ(run.status, c.status);
    if (c.status == 1) {
        ExpectOneLineError(run);
        EXPECT_NE(run.err.find("32766"), std::string::npos) << run.err;
    } else {
        EXPECT_EQ(run.err, "");
        EXPECT_EQ(Lines(run.out).size(), 3u);
    }
}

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
                         [](const auto& testCase) { return std::string(testCase.param.name); });

TEST(CliTooLongTest, LimitCountsCharactersNotBytes)
{
    std::string euros;
    for (int i = 0; i < 32766; ++i)
        euros += "\xE2\x82\xAC";
    const CliRun run = RunWith({"leet", euros});
    EXPECT_EQ(run.status, 0);
    EXPECT_EQ(run.out, euros + "\n");
}

} // namespace
} // namespace glypher::cli
