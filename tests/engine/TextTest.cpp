// The UTF-8 edge: every scalar value round-trips, and each kind of malformed
// input is refused with the offset of the sequence at fault.
#include <gtest/gtest.h>

#include "glypher/Text.hpp"

namespace glypher {
namespace {

// Converts between UTF-8 bytes and Text in both directions and checks the exact limits of what is
// accepted. A table of well-formed samples must decode to the given text and encode back to the
// same bytes, and one long text then does the same for the whole scalar range. EncodeUtf8 is also
// given values that are no characters, and a second table holds malformed bytes for which
// DecodeUtf8 must throw InvalidUtf8 with the right byte offset.
struct RoundTripCase {
    const char* name;
    // A std::string carries its own length, so a sample may contain a zero byte.
    std::string bytes;
    Text text;
};

class Utf8RoundTripTest : public ::testing::TestWithParam<RoundTripCase> { };

TEST_P(Utf8RoundTripTest, DecodesAndEncodesBack)
{
    EXPECT_EQ(DecodeUtf8(GetParam().bytes), GetParam().text);
    EXPECT_EQ(EncodeUtf8(GetParam().text), GetParam().bytes);
}

// Most rows sit on either side of a change in length, such as U+07FF in two bytes and U+0800 in
// three. The Nul row passes its length of 3, since a plain literal would end at the zero byte.
INSTANTIATE_TEST_SUITE_P(
    Cases, Utf8RoundTripTest,
    ::testing::Values(RoundTripCase {"Empty", "", U""}, RoundTripCase {"Ascii", "abc", U"abc"},
                      RoundTripCase {"Nul", std::string("a\0b", 3), Text(U"a\0b", 3)},
                      RoundTripCase {"LastOneByte", "\x7F", U"\x7F"},
                      RoundTripCase {"FirstTwoByte", "\xC2\x80", U"\x80"},
                      RoundTripCase {"Latin1", "\xC3\xA9\xC3\xBF", U"\u00E9\u00FF"},
                      RoundTripCase {"LastTwoByte", "\xDF\xBF", U"\u07FF"},
                      RoundTripCase {"FirstThreeByte", "\xE0\xA0\x80", U"\u0800"},
                      RoundTripCase {"Euro", "\xE2\x82\xAC", U"\u20AC"},
                      RoundTripCase {"BelowSurrogates", "\xED\x9F\xBF", U"\uD7FF"},
                      RoundTripCase {"AboveSurrogates", "\xEE\x80\x80", U"\uE000"},
                      RoundTripCase {"LastThreeByte", "\xEF\xBF\xBF", U"\uFFFF"},
                      RoundTripCase {"FirstFourByte", "\xF0\x90\x80\x80", U"\U00010000"},
                      RoundTripCase {"Emoji", "\xF0\x9F\x98\x80", U"\U0001F600"},
                      RoundTripCase {"LastScalar", "\xF4\x8F\xBF\xBF", U"\U0010FFFF"},
                      RoundTripCase {"Mixed", "a\xC3\xA6\xE2\x82\xAC\xF0\x9F\x98\x80z", U"a\u00E6\u20AC\U0001F600z"}),
    [](const auto& testCase) { return std::string(testCase.param.name); });

TEST(Utf8Test, EveryScalarValueRoundTrips)
{
    Text all;
    for (char32_t c = 0; c <= 0x10FFFF; ++c) {
        // The 2048 surrogates are left out because they would be written as U+FFFD and could not
        // come back unchanged.
        if (c < 0xD800 || c > 0xDFFF)
            all.push_back(c);
    }
    const std::string bytes = EncodeUtf8(all);
    // 128 one-byte, 1920 two-byte, 61440 three-byte, 1048576 four-byte characters.
    EXPECT_EQ(bytes.size(), 128u + 1920u * 2 + 61440u * 3 + 1048576u * 4);
    // Decoding one long string also shows that each character ends exactly where the next begins.
    EXPECT_EQ(DecodeUtf8(bytes), all);
}

TEST(Utf8Test, NonScalarValuesAreWrittenAsReplacementCharacter)
{
    // Surrogates and values past U+10FFFF cannot come from DecodeUtf8, but a
    // text built by hand must still give bytes that any reader accepts.
    const Text text {U'a', char32_t {0xD800}, char32_t {0xDFFF}, char32_t {0x110000}, U'z'};
    const std::string bytes = EncodeUtf8(text);
    // The three bad values each give their own EF BF BD, not one for the whole run, so the output
    // has 1 + 9 + 1 = 11 bytes.
    EXPECT_EQ(bytes, "a\xEF\xBF\xBD\xEF\xBF\xBD\xEF\xBF\xBDz");
    EXPECT_NO_THROW(DecodeUtf8(bytes));
}

// The offset counts bytes up to the first byte of the faulty sequence, not up to the byte where
// the fault shows.
struct RejectCase {
    const char* name;
    std::string bytes;
    std::size_t offset;
};

class Utf8RejectTest : public ::testing::TestWithParam<RejectCase> { };

TEST_P(Utf8RejectTest, IsRefusedAtTheFaultySequence)
{
    try {
        DecodeUtf8(GetParam().bytes);
        // Reached only when nothing was thrown; without it, accepted input would pass the test
        // silently.
        ADD_FAILURE() << "accepted";
    } catch (const InvalidUtf8& error) {
        EXPECT_EQ(error.ByteOffset(), GetParam().offset);
        // The message must name the offset too, so that a reader of the text alone can find the
        // place.
        EXPECT_NE(std::string(error.what()).find(std::to_string(GetParam().offset)), std::string::npos);
    }
}

// In OverlongSlash the sequence starts after "ab", so the offset is 2 although E0 becomes wrong
// only with the byte after it. TruncatedBeforeLead reports 0, even though the two bytes that
// follow form a valid character. StrayAfterCharacter reports 2, past the complete two-byte
// character.
INSTANTIATE_TEST_SUITE_P(
    Cases, Utf8RejectTest,
    ::testing::Values(
        RejectCase {"OverlongNul", "\xC0\x80", 0}, RejectCase {"OverlongTwoByte", "\xC1\xBF", 0},
        RejectCase {"OverlongThreeByte", "\xE0\x9F\xBF", 0}, RejectCase {"OverlongFourByte", "\xF0\x8F\xBF\xBF", 0},
        RejectCase {"OverlongSlash", "ab\xE0\x80\xAF", 2}, RejectCase {"FirstSurrogate", "\xED\xA0\x80", 0},
        RejectCase {"LastSurrogate", "x\xED\xBF\xBF", 1}, RejectCase {"AboveLastScalar", "\xF4\x90\x80\x80", 0},
        RejectCase {"LeadF5", "\xF5\x80\x80\x80", 0}, RejectCase {"LeadF8", "\xF8\x88\x80\x80\x80", 0},
        RejectCase {"LeadFF", "\xFF", 0}, RejectCase {"TruncatedTwoByte", "abc\xC3", 3},
        RejectCase {"TruncatedThreeByte", "\xE2\x82", 0}, RejectCase {"TruncatedFourByte", "\xF0\x9F\x98", 0},
        RejectCase {"TruncatedBeforeAscii", "\xE2\x82z", 0}, RejectCase {"TruncatedBeforeLead", "\xC3\xC3\xA9", 0},
        RejectCase {"StrayContinuation", "\x80", 0}, RejectCase {"StrayAfterCharacter", "\xC3\xA9\xA9", 2},
        RejectCase {"StrayInAscii", "hello\xBFworld", 5}),
    [](const auto& testCase) { return std::string(testCase.param.name); });

} // namespace
} // namespace glypher
