// Texts for the engine tests: written as hexadecimal code
// points, or one piece repeated. Test code only.
#pragma once

#include <cstddef>
#include <sstream>
#include <string>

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

} // namespace glypher::test
