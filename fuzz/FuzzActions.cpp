// Arbitrary input through every action, stacked as the picture button stacks
// them, with a fixed sequence of draws taken from the input. Each result is
// checked against what the drawn values must give, worked out here with
// integer arithmetic instead of the engine's own DrawIndex. Messages stay
// short (the over-long boundary has tests of its own; 32,767-character inputs
// would slow the fuzzer a hundredfold), but the refusal is checked all the same.
//
// Input: byte 0 flags (bit 0 CWC), byte 1 number of actions, bytes 2.. one byte per action, then
// 1 + (next byte % 8) draws of three bytes each, then the message (UTF-8, or
// read as Latin-1 when it is not valid UTF-8).
#include <cstddef>
#include <cstdint>
#include <optional>
#include <string_view>
#include <variant>
#include <vector>

#include "FuzzCheck.hpp"
#include "glypher/Glypher.hpp"
#include "support/SequenceRandom.hpp"

namespace {

using namespace glypher;
using test::SequenceRandom;

class Input {
public:
    Input(const std::uint8_t* data, std::size_t size) : data_(data), size_(size) { }
    std::uint8_t Byte() { return next_ < size_ ? data_[next_++] : 0; }
    std::string_view Rest() const
    {
        return next_ < size_ ? std::string_view(reinterpret_cast<const char*>(data_ + next_), size_ - next_)
                             : std::string_view();
    }

private:
    const std::uint8_t* data_;
    std::size_t size_;
    std::size_t next_ = 0;
};

// The draws as 24-bit numerators: r = u / 2^24, so DrawIndex(n) must be u * n / 2^24 + 1.
struct Draws {
    std::vector<std::uint32_t> numerators;
    int Index(int drawNumber, int n) const
    {
        const std::uint64_t u = numerators[static_cast<std::size_t>(drawNumber) % numerators.size()];
        return static_cast<int>((u * static_cast<std::uint64_t>(n)) >> 24) + 1;
    }
};

TextView At(const auto& table, int v) { return table[static_cast<std::size_t>(v - 1)]; }

void CheckFramed(const DecorationState& state, TextView message, TextView left, TextView right)
{
    Text expected(left);
    expected += U' ';
    expected += message;
    expected += U' ';
    expected += right;
    FUZZ_CHECK(state.Result() == expected);
}

// Key position (from 1) of c, or 0: written out from the keys' letters.
std::size_t KeyPosition(char32_t c, bool scramble)
{
    if (c >= U'a' && c <= U'z')
        return c - U'a' + 1;
    if (c >= U'A' && c <= U'Z')
        return c - U'A' + 1;
    if (!scramble)
        return 0;
    switch (c) {
    case 0xE6: case 0xC6: return 27; // æ Æ
    case 0xF8: case 0xD8: return 28; // ø Ø
    case 0xE5: case 0xC5: return 29; // å Å
    case U'!': return 30;
    default: return 0;
    }
}

void CheckTranslation(bool scramble, TextView message, SequenceRandom& random, const Draws& draws,
                      std::optional<Text>& translated)
{
    const int drawsBefore = random.Draws();
    const int reseedsBefore = random.Reseeds();
    std::size_t pumped = 0;
    const EventPump pump = [&pumped] { ++pumped; };
    TranslationResult result = scramble ? ScrambleCase(message, random, pump) : LeetSpeak(message, random, pump);
    FUZZ_CHECK(random.Reseeds() == reseedsBefore + 1);
    if (message.size() > MaxTranslatableLength) {
        FUZZ_CHECK(std::holds_alternative<MessageTooLong>(result));
        FUZZ_CHECK(std::get<MessageTooLong>(result).Length == message.size());
        translated.reset();
        return;
    }
    FUZZ_CHECK(std::holds_alternative<Text>(result));
    const Text& text = std::get<Text>(result);
    FUZZ_CHECK(text.size() == message.size());
    FUZZ_CHECK(pumped == message.size());
    const Translator& translator = scramble ? ScrambleCaseTranslator : LeetSpeakTranslator;
    int drawNumber = drawsBefore;
    for (std::size_t i = 0; i < message.size(); ++i) {
        const std::size_t p = KeyPosition(message[i], scramble);
        if (p == 0) {
            FUZZ_CHECK(text[i] == message[i]);
            continue;
        }
        const TextView table = translator.Tables[static_cast<std::size_t>(draws.Index(drawNumber++, 3) - 1)];
        FUZZ_CHECK(text[i] == (p <= 26 ? table[p - 1] : message[i]));
        if (scramble && p <= 26)
            FUZZ_CHECK(UpperLatin1(text[i]) == static_cast<char32_t>(U'A' + p - 1));
    }
    FUZZ_CHECK(random.Draws() == drawNumber);
    translated = text;
}

} // namespace

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size)
{
    Input input(data, size);
    const std::uint8_t flags = input.Byte();
    const int actionCount = input.Byte() % 6;
    std::vector<int> actions;
    for (int k = 0; k < actionCount; ++k)
        actions.push_back(input.Byte() % 5);
    Draws draws;
    std::vector<float> values;
    const int drawCount = 1 + input.Byte() % 8;
    for (int k = 0; k < drawCount; ++k) {
        std::uint32_t u = input.Byte();
        u = (u << 8) | input.Byte();
        u = (u << 8) | input.Byte();
        draws.numerators.push_back(u);
        values.push_back(static_cast<float>(u) * 0x1.0p-24f);
    }
    Text message;
    try {
        message = DecodeUtf8(input.Rest());
    } catch (const InvalidUtf8&) {
        for (const char byte : input.Rest())
            message.push_back(static_cast<unsigned char>(byte));
    }
    FUZZ_CHECK(DecodeUtf8(EncodeUtf8(message)) == message);
    SequenceRandom random(values);
    // Both translators on the message itself.
    std::optional<Text> translated;
    CheckTranslation(true, message, random, draws, translated);
    CheckTranslation(false, message, random, draws, translated);

    DecorationState state;
    state.SetCwcMode(flags & 1);
    state.SetMessage(message);
    for (std::size_t k = 0; k < actions.size(); ++k) {
        if (k > 0)
            state.SetMessage(state.Result());
        const Text current = state.Message();
        const Text rightBefore = state.RightOrnament();
        const int d = random.Draws();
        const int reseeds = random.Reseeds();
        switch (actions[k]) {
        case 0: {
            AddSmileys(state, random);
            Text smiley(At(EyesTable, draws.Index(d, 17)));
            smiley += At(NoseTable, draws.Index(d + 1, 16));
            smiley += At(MouthTable, draws.Index(d + 2, 13));
            smiley += At(DigitTable, draws.Index(d + 3, 11));
            FUZZ_CHECK(state.LeftOrnament() == smiley);
            FUZZ_CHECK(state.RightOrnament() == rightBefore);
            FUZZ_CHECK(random.Reseeds() == reseeds + 4 && random.Draws() == d + 4);
            CheckFramed(state, current, smiley, smiley);
            break;
        }
        case 1: {
            AddWaves(state, random);
            const WavePair& pair = WaveTable[static_cast<std::size_t>(draws.Index(d, WaveCount) - 1)];
            FUZZ_CHECK(state.LeftOrnament() == pair.Left && state.RightOrnament() == pair.Right);
            FUZZ_CHECK(random.Reseeds() == reseeds + 1 && random.Draws() == d + 1);
            CheckFramed(state, current, pair.Left, pair.Right);
            break;
        }
        case 2: {
            AddDrawings(state, random);
            const TextView code = state.CwcMode() ? At(CwcDrawingTable, draws.Index(d, 28))
                                                  : At(DrawingTable, draws.Index(d, 13));
            FUZZ_CHECK(state.LeftOrnament() == code && state.RightOrnament() == rightBefore);
            FUZZ_CHECK(random.Reseeds() == reseeds + 1 && random.Draws() == d + 1);
            CheckFramed(state, current, code, code);
            break;
        }
        default: {
            const Text left = state.LeftOrnament();
            const Text resultBefore = state.Result();
            CheckTranslation(actions[k] == 3, current, random, draws, translated);
            if (!translated) {
                // Refused: the result keeps what it held and the stack ends here.
                FUZZ_CHECK(state.Result() == resultBefore);
                return 0;
            }
            state.SetResult(*translated);
            FUZZ_CHECK(state.LeftOrnament() == left && state.RightOrnament() == rightBefore);
            break;
        }
        }
        FUZZ_CHECK(DecodeUtf8(EncodeUtf8(state.Result())) == state.Result());
    }
    return 0;
}
