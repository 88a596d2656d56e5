// The smiley builder: eyes, nose, mouth and an optional digit, built up in
// LeftOrnament and set on both sides of the message.
#pragma once

#include <array>

#include "glypher/DecorationState.hpp"
#include "glypher/Random.hpp"

namespace glypher {

// Indexed by the drawn value minus one.
extern const std::array<TextView, 17> EyesTable;
extern const std::array<TextView, 16> NoseTable;
extern const std::array<TextView, 13> MouthTable;
extern const std::array<TextView, 11> DigitTable;

void PickEyes(DecorationState& state, RandomSource& random);
void AddNose(DecorationState& state, RandomSource& random);
void AddMouth(DecorationState& state, RandomSource& random);
void AddDigit(DecorationState& state, RandomSource& random);
// The "Ajouter smileys" action.
void AddSmileys(DecorationState& state, RandomSource& random);

} // namespace glypher
