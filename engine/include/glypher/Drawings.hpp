// Chat drawing codes ("#07"): the ordinary set, the set of the CWC client, and
// the action that frames the message with one of them.
#pragma once

#include <array>

#include "glypher/DecorationState.hpp"
#include "glypher/Random.hpp"

namespace glypher {

// Indexed by the drawn value minus one.
extern const std::array<TextView, 13> DrawingTable;
extern const std::array<TextView, 28> CwcDrawingTable;

void PickDrawing(DecorationState& state, RandomSource& random);
void PickCwcDrawing(DecorationState& state, RandomSource& random);
// The "Ajouter dessins" action; CwcMode chooses the set.
void AddDrawings(DecorationState& state, RandomSource& random);

} // namespace glypher
