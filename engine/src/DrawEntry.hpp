// The one way a generator picks from its constant table: reseed, draw an
// index from 1 to the table's size, take that entry. Engine-internal.
#pragma once

#include <array>
#include <cstddef>

#include "glypher/Random.hpp"

namespace glypher {

template <typename Entry, std::size_t N>
const Entry& DrawEntry(const std::array<Entry, N>& table, RandomSource& random)
{
    static_assert(N > 0, "a table to draw from has at least one entry");
    random.Reseed();
    const int v = DrawIndex(random, static_cast<int>(N));
    return table[static_cast<std::size_t>(v - 1)];
}

} // namespace glypher
