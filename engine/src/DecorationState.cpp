/*
 * Setting the left ornament stores it first, since the partner look-up and the recomposition both
 * read the stored field.
 */
#include "glypher/DecorationState.hpp"

#include "glypher/Waves.hpp"

namespace glypher {

void DecorationState::SetLeftOrnament(Text ornament)
{
    leftOrnament_ = std::move(ornament);
    OrnamentChanged();
}

void DecorationState::Compose(TextView left, TextView right)
{
    // Built apart, so left or right may view the old result_ until the final move.
    Text composed;
    composed.reserve(left.size() + message_.size() + right.size() + 2);
    composed.append(left);
    composed.push_back(U' ');
    composed.append(message_);
    composed.push_back(U' ');
    composed.append(right);
    result_ = std::move(composed);
}

void DecorationState::OrnamentChanged()
{
    if (const auto partner = MirrorOf(leftOrnament_))
        rightOrnament_ = Text(*partner);
    Compose(leftOrnament_, rightOrnament_);
}

} // namespace glypher
