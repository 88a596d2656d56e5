#include "glypher/Random.hpp"

#include <algorithm>
#include <chrono>
#include <cmath>
#include <random>

namespace glypher {

namespace {

std::uint64_t SplitMix64(std::uint64_t& x)
{
    std::uint64_t z = (x += 0x9E3779B97F4A7C15ull);
    z = (z ^ (z >> 30)) * 0xBF58476D1CE4E5B9ull;
    z = (z ^ (z >> 27)) * 0x94D049BB133111EBull;
    return z ^ (z >> 31);
}

std::uint64_t Rotl(std::uint64_t x, int k) { return (x << k) | (x >> (64 - k)); }

std::uint64_t ClockNanoseconds()
{
    const auto now = std::chrono::system_clock::now().time_since_epoch();
    return static_cast<std::uint64_t>(std::chrono::duration_cast<std::chrono::nanoseconds>(now).count());
}

// Two generators made within the same clock reading must still differ.
std::uint64_t InstanceSalt()
{
    std::random_device device;
    return (static_cast<std::uint64_t>(device()) << 32) ^ device();
}

} // namespace

int DrawIndex(RandomSource& random, int n)
{
    const float r = random.NextUniform();
    // In double, r * n is exact for n < 2^29, so it never rounds up to n;
    // the clamp keeps the promise even for a source that breaks [0, 1).
    const auto index = static_cast<int>(std::floor(static_cast<double>(r) * n)) + 1;
    return std::clamp(index, 1, n);
}

PseudoRandom::PseudoRandom()
    : PseudoRandom([salt = InstanceSalt()] { return ClockNanoseconds() ^ salt; })
{
}

PseudoRandom::PseudoRandom(SeedBase seedBase)
    : seedBase_(std::move(seedBase))
{
    Reseed();
}

PseudoRandom PseudoRandom::FromFixedSeed(std::uint64_t seed)
{
    return PseudoRandom([seed] { return seed; });
}

void PseudoRandom::Reseed()
{
    // The counter goes through its own mixing step so that base + 1 with
    // count c and base with count c + 1 do not meet.
    std::uint64_t counter = ++reseedCount_;
    Seed(seedBase_() ^ SplitMix64(counter));
}

void PseudoRandom::Seed(std::uint64_t seed)
{
    for (auto& word : state_)
        word = SplitMix64(seed);
}

float PseudoRandom::NextUniform()
{
    const std::uint64_t result = Rotl(state_[1] * 5, 7) * 9;
    const std::uint64_t t = state_[1] << 17;
    state_[2] ^= state_[0];
    state_[3] ^= state_[1];
    state_[1] ^= state_[2];
    state_[0] ^= state_[3];
    state_[2] ^= t;
    state_[3] = Rotl(state_[3], 45);
    // The top 24 bits: every float of the form k / 2^24, all exactly representable.
    return static_cast<float>(result >> 40) * 0x1.0p-24f;
}

} // namespace glypher
