// The one source of chance: uniform draws in [0, 1) behind an interface, so
// that production uses a clock-seeded generator and tests a fixed sequence of
// their own.
#pragma once

#include <cstdint>
#include <functional>

namespace glypher {

class RandomSource {
public:
    virtual ~RandomSource() = default;
    // Takes a new seed. Every call gives a different seed, however close together.
    virtual void Reseed() = 0;
    // The next value, uniform in [0, 1), in single precision.
    virtual float NextUniform() = 0;
};

// An integer from 1 to n, each equally likely: floor(r * n) + 1.
// Stays within 1..n for every r below 1, even the largest float below 1.
int DrawIndex(RandomSource& random, int n);

// A real generator (xoshiro256**). Reseed mixes the seed base (by default the
// system clock in nanoseconds) with a counter of its own, so several reseeds
// within one clock tick still give independent streams.
class PseudoRandom final : public RandomSource {
public:
    using SeedBase = std::function<std::uint64_t()>;

    // Seeded from the system clock (and a salt of its own): production.
    PseudoRandom();
    // Seeded from the given base at every Reseed: a fixed base makes a run reproducible.
    explicit PseudoRandom(SeedBase seedBase);
    // Reproducible from one number (the CLI's --seed).
    static PseudoRandom FromFixedSeed(std::uint64_t seed);

    void Reseed() override;
    float NextUniform() override;

private:
    void Seed(std::uint64_t seed);

    SeedBase seedBase_;
    std::uint64_t reseedCount_ = 0;
    std::uint64_t state_[4] {};
};

} // namespace glypher
