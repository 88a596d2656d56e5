// The letter translators: functions from a text to a text that rewrite each
// character found in a key by one of three tables, drawn per character. They
// never touch a DecorationState; the caller assigns the returned text.
#pragma once

#include <array>
#include <cstddef>
#include <functional>
#include <variant>

#include "glypher/Random.hpp"
#include "glypher/Text.hpp"

namespace glypher {

struct Translator {
    TextView Key;
    std::array<TextView, 3> Tables;
};

extern const Translator ScrambleCaseTranslator;
extern const Translator LeetSpeakTranslator;

// Processes the caller's pending window events; run after every character.
// An empty function is a no-op.
using EventPump = std::function<void()>;

// The longest message a translator accepts, in characters.
inline constexpr std::size_t MaxTranslatableLength = 32766;

// A message longer than MaxTranslatableLength: nothing was translated.
struct MessageTooLong {
    std::size_t Length;
};

using TranslationResult = std::variant<Text, MessageTooLong>;

// Case mapping within Latin-1, independent of any locale: a-z and
// U+00E0..U+00FE except U+00F7 go up by 0x20; everything else is unchanged.
char32_t UpperLatin1(char32_t c);

// One reseed, then for each character found in the key one DrawIndex(3).
// A character found in the key beyond the tables' length is kept unchanged.
TranslationResult Translate(const Translator& translator, TextView message, RandomSource& random,
                            const EventPump& pump);

TranslationResult ScrambleCase(TextView message, RandomSource& random, const EventPump& pump = {});
TranslationResult LeetSpeak(TextView message, RandomSource& random, const EventPump& pump = {});

} // namespace glypher
