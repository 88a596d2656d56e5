#include "glypher/Waves.hpp"

#include "DrawEntry.hpp"

namespace glypher {

// The right texts are data, not derived from the left: pair 1 is one
// character longer on the right, pair 18 is no mirror image, and pairs 5, 7,
// 13, 20 and 21 repeat the left text. Every character outside ASCII is written
// as its code point, which settles the look-alikes (middle dot B7, cedilla B8,
// acute accent B4, macron AF, diaeresis A8, ordinal BA, degree sign B0).
const std::array<WavePair, WaveCount> WaveTable {
    // 1: one character longer on the right
    WavePair {U"_\u00B8,.\u00BB\u00AC=\u00E6\u00A4\u00BA\u00B2\u00B0`\u00AF",
              U"\u00AF`\u00B0\u00B2\u00BA\u00A4\u00E6=\u00AC\u00AB.,\u00B8._"},
    // 2
    WavePair {U"(\u00AF`\u00B7.\u00B8\u00B8.\u00B7\u00B4\u00AF`\u00B7.\u00B8",
              U"\u00B8.\u00B7\u00B4\u00AF`\u00B7.\u00B8\u00B8.\u00B7\u00B4\u00AF)"},
    // 3
    WavePair {U"'\u00AF`\u00B7.\u00B8\u00B8.->",
              U"<-.\u00B8\u00B8.\u00B7\u00B4\u00AF'"},
    // 4
    WavePair {U"(\u00AF`\u00B7.\u00B8(\u00AF`\u00B7.\u00B8",
              U"\u00B8.\u00B7\u00B4\u00AF)\u00B8.\u00B7\u00B4\u00AF)"},
    // 5: the same text on both sides
    WavePair {U"\u00AF\u00B0\u00BA\u00A4\u00F8\u00C5\u00F8\u00A4\u00BA\u00B0\u00AF",
              U"\u00AF\u00B0\u00BA\u00A4\u00F8\u00C5\u00F8\u00A4\u00BA\u00B0\u00AF"},
    // 6
    WavePair {U"_.,-\u00A4~\u00B0~\u00A4-\u00BB\u00A7",
              U"\u00A7\u00AB-\u00A4~\u00B0~\u00A4-,._"},
    // 7: the same text on both sides
    WavePair {U"\u00B8,\u00BFo\u00A9\u00BA\u00B0\u00A8\u00A8\u00B0\u00BA\u00A9o\u00BF,\u00B8",
              U"\u00B8,\u00BFo\u00A9\u00BA\u00B0\u00A8\u00A8\u00B0\u00BA\u00A9o\u00BF,\u00B8"},
    // 8
    WavePair {U"\u00A8\u00A8\u00B0\u00BA\u00A9o\u00BF,,\u00BFo\u00A9\u00BA\u00B0\u00A8\u00A8\u00B0\u00BA\u00A9",
              U"\u00A9\u00BA\u00B0\u00A8\u00A8\u00B0\u00BA\u00A9o\u00BF,,\u00BFo\u00A9\u00BA\u00B0\u00A8\u00A8"},
    // 9
    WavePair {U"_.-~-.",
              U".-~-._"},
    // 10
    WavePair {U"\u00B0\u00B7\u00B7-.-.,,.-\u00B7\u00B7\u00B0\u00B4\u00AF`-\u00B7\u00B7-]>",
              U"<[-\u00B7\u00B7-\u00B4\u00AF`\u00B0\u00B7\u00B7-.,,.-.-\u00B7\u00B7\u00B0"},
    // 11
    WavePair {U"(\u00AF`\u00B7.\u00B8\u00B8.\u00B7^\u00B7.\u00B8\u00B8.\u00B7^--->",
              U"<---^\u00B7.\u00B8\u00B8.\u00B7^\u00B7.\u00B8\u00B8.\u00B7\u00B4\u00AF)"},
    // 12
    WavePair {U"(_/\u00AF\\_.:-->",
              U"<--:._/\u00AF\\_)"},
    // 13: the same text on both sides
    WavePair {U"_.:\u00A4'\u00B0'\u00A4:._.:\u00A4'\u00B0'\u00A4:._.:\u00A4'\u00B0'\u00A4:._",
              U"_.:\u00A4'\u00B0'\u00A4:._.:\u00A4'\u00B0'\u00A4:._.:\u00A4'\u00B0'\u00A4:._"},
    // 14
    WavePair {U"(\u00AF`\u00B7.\u00B8\u00B8.\u00B7\u00B4\u00AF`\u00B7-\u00BB",
              U"\u00AB-\u00B7\u00B4\u00AF`\u00B7.\u00B8\u00B8.\u00B7\u00B4\u00AF)"},
    // 15
    WavePair {U"(\u00AF\\\\_//\u00AF\\\\_//\u00AF`\u00B7.\u00B8\u00B8.->",
              U"<-.\u00B8\u00B8.\u00B7\u00B4\u00AF\\\\_//\u00AF\\\\_//\u00AF)"},
    // 16
    WavePair {U"(\u00AF\\\\//\\\\//\u00AF`\u00B7.\u00B8\u00B8.->",
              U"<-.\u00B8\u00B8.\u00B7\u00B4\u00AF\\\\//\\\\//\u00AF)"},
    // 17
    WavePair {U"><((((\u00B0>",
              U"<\u00B0))))><"},
    // 18: no mirror image
    WavePair {U"-----^v---^v----v^-v^-v^-v^---------------",
              U"---------------v^---v^----^v-^v-^v-^v-----"},
    // 19
    WavePair {U"@xxx{:::::::::::::::::::::::::>",
              U"<:::::::::::::::::::::::::}xxx@"},
    // 20: the same text on both sides
    WavePair {U"\u00A9@\u00AE@/\\/\\@il",
              U"\u00A9@\u00AE@/\\/\\@il"},
    // 21: the same text on both sides
    WavePair {U"|\u00AF\\\\_//\u00AF\\\\_//\u00AF\\\\_//\u00AF|",
              U"|\u00AF\\\\_//\u00AF\\\\_//\u00AF\\\\_//\u00AF|"},
};

std::optional<TextView> MirrorOf(TextView text)
{
    for (const WavePair& pair : WaveTable) {
        if (pair.Left == text)
            return pair.Right;
    }
    return std::nullopt;
}

void PickWave(DecorationState& state, RandomSource& random)
{
    state.SetLeftOrnament(Text(DrawEntry(WaveTable, random).Left));
}

void AddWaves(DecorationState& state, RandomSource& random) { PickWave(state, random); }

} // namespace glypher
