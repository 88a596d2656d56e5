#include "glypher/Translators.hpp"

namespace glypher {

// Key positions 27 to 30 (æ ø å !) have no table character.
const Translator ScrambleCaseTranslator {
    U"abcdefghijklmnopqrstuvwxyz\u00E6\u00F8\u00E5!",
    {
        U"AbcdEfGhIJkLmNOpQrSTUvwXyz",
        U"aBCDeFGHiJKLMnOPQRsTUVwXYZ",
        U"ABcDEfghIjklmNopqrstuvwxyz",
    },
};

// Non-ASCII: þ FE, © A9, £ A3, Ñ D1, Ø D8, ¶ B6, ® AE, § A7, µ B5, ¥ A5, ß DF, ° B0.
const Translator LeetSpeakTranslator {
    U"abcdefghijklmnopqrstuvwxyz",
    {
        U"@\u00FE\u00A9defgh|jk\u00A3m\u00D1\u00D8\u00B6q\u00AE\u00A7t\u00B5vwx\u00A5z",
        U"4\u00DFCD3FGh|JK\u00A3m\u00D1\u00B0\u00B6q\u00AE\u00A7T\u00B5VWx\u00A5Z",
        U"4\u00FE\u00A9DeFgh1jklmN0PqrstuvwX\u00A5z",
    },
};

char32_t UpperLatin1(char32_t c)
{
    if (c >= U'a' && c <= U'z')
        return c - 0x20;
    if (c >= 0xE0 && c <= 0xFE && c != 0xF7)
        return c - 0x20;
    return c;
}

namespace {

// Position counted from 1 of the first key character with the same upper-case form; 0 when none.
std::size_t KeyPosition(TextView key, char32_t c)
{
    const char32_t upper = UpperLatin1(c);
    for (std::size_t p = 0; p < key.size(); ++p) {
        if (UpperLatin1(key[p]) == upper)
            return p + 1;
    }
    return 0;
}

} // namespace

TranslationResult Translate(const Translator& translator, TextView message, RandomSource& random,
                            const EventPump& pump)
{
    random.Reseed();
    if (message.size() > MaxTranslatableLength)
        return MessageTooLong {message.size()};

    Text translated;
    translated.reserve(message.size());
    for (char32_t c : message) {
        const std::size_t p = KeyPosition(translator.Key, c);
        if (p == 0) {
            translated.push_back(c);
        } else {
            const TextView table = translator.Tables[static_cast<std::size_t>(DrawIndex(random, 3) - 1)];
            // A key character beyond the table keeps its own form rather than vanishing.
            translated.push_back(p <= table.size() ? table[p - 1] : c);
        }
        if (pump)
            pump();
    }
    return translated;
}

TranslationResult ScrambleCase(TextView message, RandomSource& random, const EventPump& pump)
{
    return Translate(ScrambleCaseTranslator, message, random, pump);
}

TranslationResult LeetSpeak(TextView message, RandomSource& random, const EventPump& pump)
{
    return Translate(LeetSpeakTranslator, message, random, pump);
}

} // namespace glypher
