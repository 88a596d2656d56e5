#include "glypher/Drawings.hpp"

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

namespace {

template <std::size_t N>
void PickFrom(const std::array<TextView, N>& table, DecorationState& state, RandomSource& random)
{
    random.Reseed();
    const int v = DrawIndex(random, static_cast<int>(N));
    state.SetLeftOrnament(Text(table[static_cast<std::size_t>(v - 1)]));
}

} // namespace

void PickDrawing(DecorationState& state, RandomSource& random) { PickFrom(DrawingTable, state, random); }

void PickCwcDrawing(DecorationState& state, RandomSource& random) { PickFrom(CwcDrawingTable, state, random); }

void AddDrawings(DecorationState& state, RandomSource& random)
{
    if (!state.CwcMode())
        PickDrawing(state, random);
    if (state.CwcMode())
        PickCwcDrawing(state, random);
    const Text code = state.LeftOrnament();
    state.Compose(code, code);
}

} // namespace glypher
