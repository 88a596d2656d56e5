/*
 * Replays a checked list of floats; the constructor refuses an empty one, since NextUniform
 * indexes it and wraps by its size.
 */
#include "SequenceRandom.hpp"

#include <stdexcept>

namespace glypher::test {

SequenceRandom::SequenceRandom(std::vector<float> values)
    : values_(std::move(values))
{
    if (values_.empty())
        throw std::invalid_argument("SequenceRandom needs at least one value");
    for (float r : values_) {
        // Negated so that NaN, which fails both comparisons, is refused too.
        if (!(r >= 0.0f && r < 1.0f))
            throw std::invalid_argument("SequenceRandom values must lie in [0, 1)");
    }
}

void SequenceRandom::Reseed()
{
    ++reseeds_;
    log_ += 'R';
}

float SequenceRandom::NextUniform()
{
    ++draws_;
    log_ += 'D';
    const float r = values_[next_];
    next_ = (next_ + 1) % values_.size();
    return r;
}

float ValueForIndex(int v, int n)
{
    // v counts from 1: v = 3, n = 10 gives 2.5 / 10 = 0.25.
    return static_cast<float>((static_cast<double>(v) - 0.5) / n);
}

} // namespace glypher::test
