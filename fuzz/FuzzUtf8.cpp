// Arbitrary bytes through the UTF-8 edge, compared with a byte-pattern
// validator written independently of the decoder.
#include <cstddef>
#include <cstdint>
#include <string_view>

#include "FuzzCheck.hpp"
#include "glypher/Text.hpp"

namespace {

// The well-formed byte sequences of UTF-8, as ranges per position.
bool WellFormed(std::string_view bytes)
{
    std::size_t i = 0;
    // Through unsigned char, since a signed char would make bytes from 80 up negative and fail the
    // range tests.
    const auto at = [&](std::size_t k) { return static_cast<unsigned char>(bytes[k]); };
    // The length test comes first, so a sequence cut off by the end of the input fails here
    // without reading past it.
    const auto in = [&](std::size_t k, unsigned lo, unsigned hi) { return k < bytes.size() && at(k) >= lo && at(k) <= hi; };
    while (i < bytes.size()) {
        const unsigned b = at(i);
        if (b <= 0x7F) {
            i += 1;
        } else if (b >= 0xC2 && b <= 0xDF && in(i + 1, 0x80, 0xBF)) {
            i += 2;
        } else if (b == 0xE0 && in(i + 1, 0xA0, 0xBF) && in(i + 2, 0x80, 0xBF)) {
            // A second byte below A0 would be overlong: E0 9F BF spells 7FF, which DF BF already
            // holds.
            i += 3;
        } else if (((b >= 0xE1 && b <= 0xEC) || b == 0xEE || b == 0xEF) && in(i + 1, 0x80, 0xBF) && in(i + 2, 0x80, 0xBF)) {
            i += 3;
        } else if (b == 0xED && in(i + 1, 0x80, 0x9F) && in(i + 2, 0x80, 0xBF)) {
            // The second byte stops at 9F because ED A0 80 would give D800, the first surrogate.
            i += 3;
        } else if (b == 0xF0 && in(i + 1, 0x90, 0xBF) && in(i + 2, 0x80, 0xBF) && in(i + 3, 0x80, 0xBF)) {
            i += 4;
        } else if (b >= 0xF1 && b <= 0xF3 && in(i + 1, 0x80, 0xBF) && in(i + 2, 0x80, 0xBF) && in(i + 3, 0x80, 0xBF)) {
            i += 4;
        } else if (b == 0xF4 && in(i + 1, 0x80, 0x8F) && in(i + 2, 0x80, 0xBF) && in(i + 3, 0x80, 0xBF)) {
            // F4 90 80 80 would give 110000, one past the last code point.
            i += 4;
        } else {
            return false;
        }
    }
    return true;
}

} // namespace

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size)
{
    const std::string_view bytes(reinterpret_cast<const char*>(data), size);
    const bool wellFormed = WellFormed(bytes);
    try {
        const glypher::Text text = glypher::DecodeUtf8(bytes);
        FUZZ_CHECK(wellFormed);
        FUZZ_CHECK(text.size() <= size);
        for (const char32_t c : text)
            FUZZ_CHECK(c <= 0x10FFFF && (c < 0xD800 || c > 0xDFFF));
        // Each character has just one well-formed encoding, so encoding again must restore the
        // exact bytes.
        FUZZ_CHECK(glypher::EncodeUtf8(text) == bytes);
    } catch (const glypher::InvalidUtf8& error) {
        FUZZ_CHECK(!wellFormed);
        // Strictly below size, so empty input may not be refused.
        FUZZ_CHECK(error.ByteOffset() < size);
        // Everything before the faulty sequence is well-formed and decodes on its own.
        FUZZ_CHECK(WellFormed(bytes.substr(0, error.ByteOffset())));
        // A throw from inside this handler is not caught by it: it escapes and the fuzzer reports
        // a crash.
        glypher::DecodeUtf8(bytes.substr(0, error.ByteOffset()));
    }

    // The same bytes read as Latin-1 characters always round-trip.
    glypher::Text latin1;
    for (std::size_t i = 0; i < size; ++i)
        latin1.push_back(data[i]);
    // Bytes from 80 up become two each, as E9 becomes C3 A9.
    FUZZ_CHECK(glypher::DecodeUtf8(glypher::EncodeUtf8(latin1)) == latin1);
    return 0;
}
