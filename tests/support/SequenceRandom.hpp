// The random source of the tests, fuzzers and benchmarks: a fixed list of r
// values replayed in order, with a log of reseeds and draws. Never shipped:
// production code only sees RandomSource.
#pragma once

#include <string>
#include <vector>

#include "glypher/Random.hpp"

namespace glypher::test {

// Replays the given r values in order; running past the end starts the list
// again. Reseed only takes note. The log holds "R" for a reseed and "D" for a
// draw, so that a test sees the order of the two, not only their counts.
class SequenceRandom final : public RandomSource {
public:
    // Throws std::invalid_argument for an empty list or a value outside [0, 1).
    explicit SequenceRandom(std::vector<float> values);

    void Reseed() override;
    float NextUniform() override;

    int Reseeds() const { return reseeds_; }
    int Draws() const { return draws_; }
    const std::string& Log() const { return log_; }

private:
    std::vector<float> values_;
    std::size_t next_ = 0;
    int reseeds_ = 0;
    int draws_ = 0;
    std::string log_;
};

// The r that makes DrawIndex(n) give exactly v (the middle of v's interval).
float ValueForIndex(int v, int n);

} // namespace glypher::test
