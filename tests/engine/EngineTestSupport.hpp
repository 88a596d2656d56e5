// Helpers shared by the engine tests: texts written as hexadecimal code
// points, and a random source that records the order of reseeds and draws.
#pragma once

#include <cstdint>
#include <sstream>
#include <string>
#include <vector>

#include "glypher/Random.hpp"
#include "glypher/Text.hpp"

namespace glypher::test {

// "5F B8 2C" -> U"\x5F\xB8\x2C".
inline Text Hex(const std::string& codePoints)
{
    std::istringstream in(codePoints);
    Text text;
    std::string word;
    while (in >> word)
        text.push_back(static_cast<char32_t>(std::stoul(word, nullptr, 16)));
    return text;
}

inline Text Repeat(TextView piece, std::size_t times)
{
    Text text;
    for (std::size_t i = 0; i < times; ++i)
        text.append(piece);
    return text;
}

// Replays the given r values and logs "R" for a reseed and "D" for a draw,
// so that tests see the order of the two, not only their counts.
class ScriptedRandom final : public RandomSource {
public:
    explicit ScriptedRandom(std::vector<float> values) : values_(std::move(values)) { }

    void Reseed() override { log_ += 'R'; }
    float NextUniform() override
    {
        log_ += 'D';
        return values_.at(next_++ % values_.size());
    }
    const std::string& Log() const { return log_; }

private:
    std::vector<float> values_;
    std::size_t next_ = 0;
    std::string log_;
};

} // namespace glypher::test
