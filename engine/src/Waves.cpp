#include "glypher/Waves.hpp"

namespace glypher {

// The right texts are data, not derived from the left: pair 1 is one
// character longer on the right, pair 18 is no mirror image, and pairs 5, 7,
// 13, 20 and 21 repeat the left text. Code points under each entry, left then right.
const std::array<WavePair, WaveCount> WaveTable {
    // 1: 14 / 15 characters
    //    5F B8 2C 2E BB AC 3D E6 A4 BA B2 B0 60 AF
    //    AF 60 B0 B2 BA A4 E6 3D AC AB 2E 2C B8 2E 5F
    WavePair {U"_¸,.»¬=æ¤º²°`¯", U"¯`°²º¤æ=¬«.,¸._"},
    // 2: 15 / 15 characters
    //    28 AF 60 B7 2E B8 B8 2E B7 B4 AF 60 B7 2E B8
    //    B8 2E B7 B4 AF 60 B7 2E B8 B8 2E B7 B4 AF 29
    WavePair {U"(¯`·.¸¸.·´¯`·.¸", U"¸.·´¯`·.¸¸.·´¯)"},
    // 3: 10 / 10 characters
    //    27 AF 60 B7 2E B8 B8 2E 2D 3E
    //    3C 2D 2E B8 B8 2E B7 B4 AF 27
    WavePair {U"'¯`·.¸¸.->", U"<-.¸¸.·´¯'"},
    // 4: 12 / 12 characters
    //    28 AF 60 B7 2E B8 28 AF 60 B7 2E B8
    //    B8 2E B7 B4 AF 29 B8 2E B7 B4 AF 29
    WavePair {U"(¯`·.¸(¯`·.¸", U"¸.·´¯)¸.·´¯)"},
    // 5: 11 / 11 characters, the same text on both sides
    //    AF B0 BA A4 F8 C5 F8 A4 BA B0 AF
    //    AF B0 BA A4 F8 C5 F8 A4 BA B0 AF
    WavePair {U"¯°º¤øÅø¤º°¯", U"¯°º¤øÅø¤º°¯"},
    // 6: 12 / 12 characters
    //    5F 2E 2C 2D A4 7E B0 7E A4 2D BB A7
    //    A7 AB 2D A4 7E B0 7E A4 2D 2C 2E 5F
    WavePair {U"_.,-¤~°~¤-»§", U"§«-¤~°~¤-,._"},
    // 7: 16 / 16 characters, the same text on both sides
    //    B8 2C BF 6F A9 BA B0 A8 A8 B0 BA A9 6F BF 2C B8
    //    B8 2C BF 6F A9 BA B0 A8 A8 B0 BA A9 6F BF 2C B8
    WavePair {U"¸,¿o©º°¨¨°º©o¿,¸", U"¸,¿o©º°¨¨°º©o¿,¸"},
    // 8: 19 / 19 characters
    //    A8 A8 B0 BA A9 6F BF 2C 2C BF 6F A9 BA B0 A8 A8 B0 BA A9
    //    A9 BA B0 A8 A8 B0 BA A9 6F BF 2C 2C BF 6F A9 BA B0 A8 A8
    WavePair {U"¨¨°º©o¿,,¿o©º°¨¨°º©", U"©º°¨¨°º©o¿,,¿o©º°¨¨"},
    // 9: 6 / 6 characters
    //    5F 2E 2D 7E 2D 2E
    //    2E 2D 7E 2D 2E 5F
    WavePair {U"_.-~-.", U".-~-._"},
    // 10: 23 / 23 characters
    //    B0 B7 B7 2D 2E 2D 2E 2C 2C 2E 2D B7 B7 B0 B4 AF 60 2D B7 B7 2D 5D 3E
    //    3C 5B 2D B7 B7 2D B4 AF 60 B0 B7 B7 2D 2E 2C 2C 2E 2D 2E 2D B7 B7 B0
    WavePair {U"°··-.-.,,.-··°´¯`-··-]>", U"<[-··-´¯`°··-.,,.-.-··°"},
    // 11: 21 / 21 characters
    //    28 AF 60 B7 2E B8 B8 2E B7 5E B7 2E B8 B8 2E B7 5E 2D 2D 2D 3E
    //    3C 2D 2D 2D 5E B7 2E B8 B8 2E B7 5E B7 2E B8 B8 2E B7 B4 AF 29
    WavePair {U"(¯`·.¸¸.·^·.¸¸.·^--->", U"<---^·.¸¸.·^·.¸¸.·´¯)"},
    // 12: 11 / 11 characters
    //    28 5F 2F AF 5C 5F 2E 3A 2D 2D 3E
    //    3C 2D 2D 3A 2E 5F 2F AF 5C 5F 29
    WavePair {U"(_/¯\\_.:-->", U"<--:._/¯\\_)"},
    // 13: 31 / 31 characters, the same text on both sides
    //    5F 2E 3A A4 27 B0 27 A4 3A 2E 5F 2E 3A A4 27 B0 27 A4 3A 2E 5F 2E 3A A4 27 B0 27 A4 3A 2E 5F
    //    5F 2E 3A A4 27 B0 27 A4 3A 2E 5F 2E 3A A4 27 B0 27 A4 3A 2E 5F 2E 3A A4 27 B0 27 A4 3A 2E 5F
    WavePair {U"_.:¤'°'¤:._.:¤'°'¤:._.:¤'°'¤:._", U"_.:¤'°'¤:._.:¤'°'¤:._.:¤'°'¤:._"},
    // 14: 15 / 15 characters
    //    28 AF 60 B7 2E B8 B8 2E B7 B4 AF 60 B7 2D BB
    //    AB 2D B7 B4 AF 60 B7 2E B8 B8 2E B7 B4 AF 29
    WavePair {U"(¯`·.¸¸.·´¯`·-»", U"«-·´¯`·.¸¸.·´¯)"},
    // 15: 22 / 22 characters
    //    28 AF 5C 5C 5F 2F 2F AF 5C 5C 5F 2F 2F AF 60 B7 2E B8 B8 2E 2D 3E
    //    3C 2D 2E B8 B8 2E B7 B4 AF 5C 5C 5F 2F 2F AF 5C 5C 5F 2F 2F AF 29
    WavePair {U"(¯\\\\_//¯\\\\_//¯`·.¸¸.->", U"<-.¸¸.·´¯\\\\_//¯\\\\_//¯)"},
    // 16: 19 / 19 characters
    //    28 AF 5C 5C 2F 2F 5C 5C 2F 2F AF 60 B7 2E B8 B8 2E 2D 3E
    //    3C 2D 2E B8 B8 2E B7 B4 AF 5C 5C 2F 2F 5C 5C 2F 2F AF 29
    WavePair {U"(¯\\\\//\\\\//¯`·.¸¸.->", U"<-.¸¸.·´¯\\\\//\\\\//¯)"},
    // 17: 8 / 8 characters
    //    3E 3C 28 28 28 28 B0 3E
    //    3C B0 29 29 29 29 3E 3C
    WavePair {U"><((((°>", U"<°))))><"},
    // 18: 42 / 42 characters
    //    2D 2D 2D 2D 2D 5E 76 2D 2D 2D 5E 76 2D 2D 2D 2D 76 5E 2D 76 5E 2D 76 5E 2D 76 5E 2D 2D 2D 2D 2D 2D 2D 2D 2D 2D 2D 2D 2D 2D 2D
    //    2D 2D 2D 2D 2D 2D 2D 2D 2D 2D 2D 2D 2D 2D 2D 76 5E 2D 2D 2D 76 5E 2D 2D 2D 2D 5E 76 2D 5E 76 2D 5E 76 2D 5E 76 2D 2D 2D 2D 2D
    WavePair {U"-----^v---^v----v^-v^-v^-v^---------------", U"---------------v^---v^----^v-^v-^v-^v-----"},
    // 19: 31 / 31 characters
    //    40 78 78 78 7B 3A 3A 3A 3A 3A 3A 3A 3A 3A 3A 3A 3A 3A 3A 3A 3A 3A 3A 3A 3A 3A 3A 3A 3A 3A 3E
    //    3C 3A 3A 3A 3A 3A 3A 3A 3A 3A 3A 3A 3A 3A 3A 3A 3A 3A 3A 3A 3A 3A 3A 3A 3A 3A 7D 78 78 78 40
    WavePair {U"@xxx{:::::::::::::::::::::::::>", U"<:::::::::::::::::::::::::}xxx@"},
    // 20: 11 / 11 characters, the same text on both sides
    //    A9 40 AE 40 2F 5C 2F 5C 40 69 6C
    //    A9 40 AE 40 2F 5C 2F 5C 40 69 6C
    WavePair {U"©@®@/\\/\\@il", U"©@®@/\\/\\@il"},
    // 21: 21 / 21 characters, the same text on both sides
    //    7C AF 5C 5C 5F 2F 2F AF 5C 5C 5F 2F 2F AF 5C 5C 5F 2F 2F AF 7C
    //    7C AF 5C 5C 5F 2F 2F AF 5C 5C 5F 2F 2F AF 5C 5C 5F 2F 2F AF 7C
    WavePair {U"|¯\\\\_//¯\\\\_//¯\\\\_//¯|", U"|¯\\\\_//¯\\\\_//¯\\\\_//¯|"},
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
    random.Reseed();
    const int k = DrawIndex(random, WaveCount);
    state.SetLeftOrnament(Text(WaveTable[static_cast<std::size_t>(k - 1)].Left));
}

void AddWaves(DecorationState& state, RandomSource& random) { PickWave(state, random); }

} // namespace glypher
