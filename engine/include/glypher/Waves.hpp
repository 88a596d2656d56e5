// The wave catalogue: 21 ornament pairs, the look-up of a left wave's partner,
// and the wave action.
#pragma once

#include <array>
#include <optional>

#include "glypher/DecorationState.hpp"
#include "glypher/Random.hpp"

namespace glypher {

struct WavePair {
    TextView Left;
    TextView Right;
};

inline constexpr int WaveCount = 21;
extern const std::array<WavePair, WaveCount> WaveTable;

// The Right of the entry whose Left equals text exactly, or nothing.
std::optional<TextView> MirrorOf(TextView text);

// Draws a wave into LeftOrnament; its assignment recomposes Result.
void PickWave(DecorationState& state, RandomSource& random);
// The "Ajouter vagues" action: PickWave and nothing else.
void AddWaves(DecorationState& state, RandomSource& random);

} // namespace glypher
