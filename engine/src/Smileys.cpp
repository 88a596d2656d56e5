#include "glypher/Smileys.hpp"

#include "DrawEntry.hpp"

namespace glypher {

// "{" stands at both 3 and 14, so it comes up twice as often as any other eye.
const std::array<TextView, 17> EyesTable {
    U":", U";", U"{", U"'", U"8", U"<", U">", U"|", U"B", U"[", U"p", U"P", U"]", U"{", U"}", U"O", U"(",
};

// "-", "o" (small), "O" (capital) and "=" three times over, then four rare noses.
const std::array<TextView, 16> NoseTable {
    U"-", U"o", U"O", U"=", U"-", U"o", U"O", U"=", U"-", U"o", U"O", U"=", U"$", U"*", U"#", U"!",
};

// 12 is one backslash (5C).
const std::array<TextView, 13> MouthTable {
    U")", U"(", U"D", U"|", U"o", U"O", U"x", U"X", U"p", U"P", U"/", U"\\", U"*",
};

// Value v gives the digit v - 1; value 11 gives no digit.
const std::array<TextView, 11> DigitTable {
    U"0", U"1", U"2", U"3", U"4", U"5", U"6", U"7", U"8", U"9", U"",
};

namespace {

void AppendPiece(DecorationState& state, TextView piece)
{
    // Always one assignment, also when the piece is empty.
    Text grown = state.LeftOrnament();
    grown.append(piece);
    state.SetLeftOrnament(std::move(grown));
}

} // namespace

void PickEyes(DecorationState& state, RandomSource& random)
{
    state.SetLeftOrnament(Text(DrawEntry(EyesTable, random)));
}

void AddNose(DecorationState& state, RandomSource& random) { AppendPiece(state, DrawEntry(NoseTable, random)); }

void AddMouth(DecorationState& state, RandomSource& random) { AppendPiece(state, DrawEntry(MouthTable, random)); }

void AddDigit(DecorationState& state, RandomSource& random) { AppendPiece(state, DrawEntry(DigitTable, random)); }

void AddSmileys(DecorationState& state, RandomSource& random)
{
    state.SetLeftOrnament(Text());
    PickEyes(state, random);
    AddNose(state, random);
    AddMouth(state, random);
    AddDigit(state, random);
    const Text smiley = state.LeftOrnament();
    state.Compose(smiley, smiley);
}

} // namespace glypher
