// Texts of the engine: one char32_t per character, so lengths and positions
// count characters. UTF-8 exists only at the edges (CLI, window, clipboard).
#pragma once

#include <cstddef>
#include <stdexcept>
#include <string>
#include <string_view>

namespace glypher {

using Text = std::u32string;
using TextView = std::u32string_view;

// Thrown by DecodeUtf8 for bytes that are not well-formed UTF-8
// (stray continuation bytes, truncated or over-long sequences,
// surrogates, code points above U+10FFFF).
class InvalidUtf8 : public std::runtime_error {
public:
    explicit InvalidUtf8(std::size_t byteOffset);
    std::size_t ByteOffset() const noexcept { return byteOffset_; }

private:
    std::size_t byteOffset_;
};

Text DecodeUtf8(std::string_view bytes);
std::string EncodeUtf8(TextView text);

} // namespace glypher
