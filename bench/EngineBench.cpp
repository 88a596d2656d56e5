// Time of each action of the decoration engine, with the real generator: the
// frames on a typical 40-character message, and the translators also on the
// longest message they accept, with a pump that does nothing.
#include <benchmark/benchmark.h>

#include <variant>

#include "glypher/Glypher.hpp"

namespace {

using namespace glypher;

// 40 characters, two of them outside ASCII.
const Text TypicalMessage = U"Salut tout le monde, ça va ce soir ? ;-é";
// Whole copies of the typical message are appended until the text reaches the limit, then the
// surplus is cut, so the length is exactly MaxTranslatableLength. With a limit of 32766, 820
// copies give 32800 characters and the last 34 are dropped.
const Text LongestMessage = [] {
    Text text;
    while (text.size() < MaxTranslatableLength)
        text += TypicalMessage;
    text.resize(MaxTranslatableLength);
    return text;
}();

template <void (*Action)(DecorationState&, RandomSource&)>
void Frame(benchmark::State& bench, bool cwc)
{
    PseudoRandom random;
    DecorationState state;
    state.SetCwcMode(cwc);
    // The message is set once, before the timed loop, and nothing in the loop copies the result
    // back into it.
    state.SetMessage(TypicalMessage);
    for (auto _ : bench) {
        Action(state, random);
        benchmark::DoNotOptimize(state.Result().data());
    }
}

void BM_AddSmileys(benchmark::State& bench) { Frame<AddSmileys>(bench, false); }
void BM_AddWaves(benchmark::State& bench) { Frame<AddWaves>(bench, false); }
void BM_AddDrawings(benchmark::State& bench) { Frame<AddDrawings>(bench, false); }
void BM_AddDrawingsCwc(benchmark::State& bench) { Frame<AddDrawings>(bench, true); }

template <TranslationResult (*Translate)(TextView, RandomSource&, const EventPump&)>
void Translation(benchmark::State& bench, const Text& message)
{
    PseudoRandom random;
    // Built outside the loop so that wrapping the lambda is not timed.
    const EventPump noOp = [] { };
    for (auto _ : bench) {
        TranslationResult result = Translate(message, random, noOp);
        // std::get throws std::bad_variant_access if the translation returned a refusal instead of
        // a text, so the message must not be longer than MaxTranslatableLength.
        benchmark::DoNotOptimize(std::get<Text>(result).data());
    }
    // One item is one character, which makes the rates of the 40-character and the longest message
    // comparable.
    bench.SetItemsProcessed(bench.iterations() * static_cast<std::int64_t>(message.size()));
}

void BM_ScrambleCase40(benchmark::State& bench) { Translation<ScrambleCase>(bench, TypicalMessage); }
void BM_LeetSpeak40(benchmark::State& bench) { Translation<LeetSpeak>(bench, TypicalMessage); }
void BM_ScrambleCase32766(benchmark::State& bench) { Translation<ScrambleCase>(bench, LongestMessage); }
void BM_LeetSpeak32766(benchmark::State& bench) { Translation<LeetSpeak>(bench, LongestMessage); }

// The UTF-8 edge that every front end crosses twice.
void BM_Utf8RoundTrip32766(benchmark::State& bench)
{
    const std::string bytes = EncodeUtf8(LongestMessage);
    for (auto _ : bench) {
        const Text text = DecodeUtf8(bytes);
        benchmark::DoNotOptimize(EncodeUtf8(text).data());
    }
    // The bytes count once per round trip, although the loop both decodes and encodes them.
    bench.SetBytesProcessed(bench.iterations() * static_cast<std::int64_t>(bytes.size()));
}

BENCHMARK(BM_AddSmileys);
BENCHMARK(BM_AddWaves);
BENCHMARK(BM_AddDrawings);
BENCHMARK(BM_AddDrawingsCwc);
BENCHMARK(BM_ScrambleCase40);
BENCHMARK(BM_LeetSpeak40);
// Changes the unit of the printed times, not what is measured.
BENCHMARK(BM_ScrambleCase32766)->Unit(benchmark::kMicrosecond);
BENCHMARK(BM_LeetSpeak32766)->Unit(benchmark::kMicrosecond);
BENCHMARK(BM_Utf8RoundTrip32766)->Unit(benchmark::kMicrosecond);

} // namespace

BENCHMARK_MAIN();
