/*
 * Each pick assigns the left ornament, which already recomposes the result with whatever right
 * ornament is then held; AddDrawings composes once more so that the drawn code stands on both
 * sides.
 */
#include "glypher/Drawings.hpp"

#include "DrawEntry.hpp"

namespace glypher {

const std::array<TextView, 13> DrawingTable {
    U"#01", U"#02", U"#03", U"#04", U"#05", U"#06", U"#07", U"#08", U"#09", U"#10", U"#11", U"#12", U"#13",
};

// Values 1 to 15 give #30 to #44, values 16 to 28 the ordinary #01 to #13.
const std::array<TextView, 28> CwcDrawingTable {
    U"#30", U"#31", U"#32", U"#33", U"#34", U"#35", U"#36", U"#37", U"#38", U"#39",
    U"#40", U"#41", U"#42", U"#43", U"#44",
    U"#01", U"#02", U"#03", U"#04", U"#05", U"#06", U"#07", U"#08", U"#09", U"#10", U"#11", U"#12", U"#13",
};

void PickDrawing(DecorationState& state, RandomSource& random)
{
    state.SetLeftOrnament(Text(DrawEntry(DrawingTable, random)));
}

void PickCwcDrawing(DecorationState& state, RandomSource& random)
{
    state.SetLeftOrnament(Text(DrawEntry(CwcDrawingTable, random)));
}

void AddDrawings(DecorationState& state, RandomSource& random)
{
    if (!state.CwcMode())
        PickDrawing(state, random);
    if (state.CwcMode())
        PickCwcDrawing(state, random);
    // For the message "hi" and a drawn #07 the result becomes "#07 hi #07"; the code itself is not
    // stored as the right ornament.
    const Text code = state.LeftOrnament();
    state.Compose(code, code);
}

} // namespace glypher
