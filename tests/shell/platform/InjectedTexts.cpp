/*
 * Builds the named texts that typists are made to type, running the library's decorations and
 * letter translators for some and spelling out the rest by hand. Random choices come from
 * generators with fixed seeds, so two calls make the same list in the same order. Two further
 * functions make long texts by repetition, for tests that need typing to last.
 */
#include "InjectedTexts.hpp"

#include "glypher/DecorationState.hpp"
#include "glypher/Drawings.hpp"
#include "glypher/Random.hpp"
#include "glypher/Smileys.hpp"
#include "glypher/Translators.hpp"
#include "glypher/Waves.hpp"

namespace glypher::shell::test {

namespace {

QString ToQString(glypher::TextView text) { return QString::fromUcs4(text.data(), static_cast<qsizetype>(text.size())); }

// A result that holds something other than a text makes std::get throw, so a refused translation
// ends the test instead of passing for an empty text.
QString Translated(const glypher::TranslationResult& result) { return ToQString(std::get<glypher::Text>(result)); }

// Both ends are included, and `between` follows every character, the last one too. `to` must stay
// below 0xFFFF, or the 16-bit counter wraps round and the loop never ends.
QString Range(char16_t from, char16_t to, const QString& between = {})
{
    QString text;
    for (char16_t c = from; c <= to; ++c)
        text += QChar(c) + between;
    return text;
}

} // namespace

QList<std::pair<QByteArray, QString>> InjectedTexts()
{
    QList<std::pair<QByteArray, QString>> texts;
    for (int i = 0; i < glypher::WaveCount; ++i) {
        glypher::DecorationState state;
        state.SetMessage(U"Salut à tous");
        state.SetLeftOrnament(glypher::Text(glypher::WaveTable[static_cast<std::size_t>(i)].Left));
        texts.append({"wave " + QByteArray::number(i + 1), ToQString(state.Result())});
    }
    // Each seed gives two texts from one state: the drawings are added after the smileys, with the
    // generator as the smileys left it. Changing the first step can therefore change the second
    // text. Only seed 2 sets the Cwc mode.
    for (const std::uint64_t seed : {1u, 2u, 3u}) {
        glypher::DecorationState state;
        state.SetMessage(U"coucou");
        auto random = glypher::PseudoRandom::FromFixedSeed(seed);
        glypher::AddSmileys(state, random);
        texts.append({"smiley " + QByteArray::number(seed), ToQString(state.Result())});
        state.SetCwcMode(seed == 2);
        glypher::AddDrawings(state, random);
        texts.append({"drawing " + QByteArray::number(seed), ToQString(state.Result())});
    }
    // Both translations draw on this one generator, so their order is part of what fixes the
    // texts.
    auto random = glypher::PseudoRandom::FromFixedSeed(42);
    const std::u32string fox = U"The quick brown fox jumps over the lazy dog! 100 € £ ¥ °";
    texts.append({"leet speak", Translated(glypher::LeetSpeak(fox, random))});
    texts.append({"scramble case", Translated(glypher::ScrambleCase(fox, random))});
    texts.append({"notation characters", QStringLiteral("a+b ^c %d ~e (f) {g} [h] +^%~(){}[]")});
    texts.append({"off the layout", QStringLiteral(" ><((((°> Ça Ñoël €uro ¥én ÆØÅ æøå ß <°))))>< ")});
    texts.append({"capitals without their lower case", QStringLiteral("ÑØÅÆÞ ÀÉÈÇÙ")});
    texts.append({"leading space", QStringLiteral(" déjà")});
    texts.append({"empty", QString()});
    texts.append({"beyond Latin-1", QStringLiteral("5 € — “ok” ✓ 😀 ∰")});
    // Where key events carry one UTF-16 unit (Chromium), a character beyond
    // U+FFFF typed as a key arrives cut to its low 16 bits (U+1F600 as U+F600).
    texts.append({"beyond U+FFFF, between typed keys", QStringLiteral("a😀b 👍🏽 c𝄞d, ok")});
    texts.append({"beyond U+FFFF only", QStringLiteral("😀🎉")});
    // Marks that combine with the letter before them, and right-to-left
    // scripts with their own digits: every code unit as it was.
    texts.append({"combining marks", QStringLiteral("e\u0301te\u0301 n\u0303 a\u030A Z\u0335\u0321a\u0336\u0322")});
    texts.append({"right to left", QStringLiteral("שלום עולם مرحبا ١٢٣ abc")});
    texts.append({"every printable Latin-1 character", Range(0x21, 0x7e) + Range(0xa0, 0xff)});
    // 94 + 96 + 128 characters, 318 in all, none of them repeated.
    texts.append({"three hundred distinct characters", Range(0x21, 0x7e) + Range(0xa0, 0xff) + Range(0x100, 0x17f)});
    // The 33 letters after each of the 96 upper characters keep those characters apart: 96 × 34 +
    // 94 makes 3358 characters.
    texts.append({"every Latin-1 character, far apart",
                  Range(0x21, 0x7e) + Range(0xa0, 0xff, QStringLiteral("abcdefghijklmnopqrstuvwxyzABCDEFG"))});
    return texts;
}

QString LongOffLayoutText(int length)
{
    QString text;
    // Cycles through the 95 characters from U+00A1 to U+00FF: i = 94 gives U+00FF and i = 95
    // starts again at U+00A1. A length of zero or less gives an empty text.
    for (int i = 0; text.size() < length; ++i)
        text += QChar(char16_t(0xa1 + i % 95));
    return text;
}

QString LongMixedText()
{
    QString text;
    // 400 × 26 makes 10400 characters, half of them capitals.
    for (int i = 0; i < 400; ++i)
        text += QStringLiteral("AbCdEfGhIjKlMnOpQrStUvWxYz");
    return text;
}

} // namespace glypher::shell::test
