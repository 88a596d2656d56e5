/*
 * Converts between UTF-8 and one char32_t per character, strict on the way in and lenient on the
 * way out. Decoding takes the length from the lead byte, gathers the continuation bytes and checks
 * the value before appending it; the first bad sequence throws, and the partial text is lost.
 */
#include "glypher/Text.hpp"

namespace glypher {

InvalidUtf8::InvalidUtf8(std::size_t byteOffset)
    : std::runtime_error("invalid UTF-8 at byte " + std::to_string(byteOffset))
    , byteOffset_(byteOffset)
{
}

Text DecodeUtf8(std::string_view bytes)
{
    Text text;
    text.reserve(bytes.size());
    std::size_t i = 0;
    while (i < bytes.size()) {
        const auto lead = static_cast<unsigned char>(bytes[i]);
        std::size_t length = 0;
        char32_t c = 0;
        char32_t smallest = 0;
        if (lead < 0x80) {
            text.push_back(lead);
            ++i;
            continue;
        }
        // C0 and C1 could only begin over-long forms of values below 0x80, so they fall through to
        // the throw.
        if (lead >= 0xC2 && lead <= 0xDF) {
            length = 2;
            c = lead & 0x1Fu;
            smallest = 0x80;
        } else if (lead >= 0xE0 && lead <= 0xEF) {
            length = 3;
            c = lead & 0x0Fu;
            smallest = 0x800;
        } else if (lead >= 0xF0 && lead <= 0xF4) {
            length = 4;
            c = lead & 0x07u;
            smallest = 0x10000;
        } else {
            throw InvalidUtf8(i);
        }
        // i is below the size here, so the subtraction cannot wrap, and the loop below stays
        // within bytes.
        if (bytes.size() - i < length)
            throw InvalidUtf8(i);
        for (std::size_t k = 1; k < length; ++k) {
            const auto next = static_cast<unsigned char>(bytes[i + k]);
            if ((next & 0xC0u) != 0x80u)
                throw InvalidUtf8(i);
            c = (c << 6) | (next & 0x3Fu);
        }
        // The lead byte alone does not rule these out: E0 80 80 gives 0, below 0x800; ED A0 80
        // gives the surrogate 0xD800; F4 90 80 80 gives 0x110000.
        if (c < smallest || c > 0x10FFFF || (c >= 0xD800 && c <= 0xDFFF))
            throw InvalidUtf8(i);
        text.push_back(c);
        i += length;
    }
    return text;
}

std::string EncodeUtf8(TextView text)
{
    std::string bytes;
    bytes.reserve(text.size());
    for (char32_t c : text) {
        // Not a Unicode scalar value: written as U+FFFD rather than as bytes no reader accepts.
        if (c > 0x10FFFF || (c >= 0xD800 && c <= 0xDFFF))
            c = 0xFFFD;
        if (c < 0x80) {
            bytes.push_back(static_cast<char>(c));
        } else if (c < 0x800) {
            bytes.push_back(static_cast<char>(0xC0 | (c >> 6)));
            bytes.push_back(static_cast<char>(0x80 | (c & 0x3F)));
        } else if (c < 0x10000) {
            // U+20AC splits into 0x2, 0x02 and 0x2C, written as E2 82 AC.
            bytes.push_back(static_cast<char>(0xE0 | (c >> 12)));
            bytes.push_back(static_cast<char>(0x80 | ((c >> 6) & 0x3F)));
            bytes.push_back(static_cast<char>(0x80 | (c & 0x3F)));
        } else {
            bytes.push_back(static_cast<char>(0xF0 | (c >> 18)));
            bytes.push_back(static_cast<char>(0x80 | ((c >> 12) & 0x3F)));
            bytes.push_back(static_cast<char>(0x80 | ((c >> 6) & 0x3F)));
            bytes.push_back(static_cast<char>(0x80 | (c & 0x3F)));
        }
    }
    return bytes;
}

} // namespace glypher
