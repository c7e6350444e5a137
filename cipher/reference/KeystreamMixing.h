// Byte-wise addition and subtraction of a keystream modulo 256.
#pragma once

#include "ByteString.h"

#include <cstdint>

namespace kalvero {

// a + b for a, b in 0..255, brought back into 0..255 by one correction of 256.
constexpr std::int32_t AddMod256(std::int32_t a, std::int32_t b) {
    const std::int32_t sum = a + b;
    return sum > 255 ? sum - 256 : sum;
}

// a - b for a, b in 0..255, brought back into 0..255 by one correction of 256.
constexpr std::int32_t SubMod256(std::int32_t a, std::int32_t b) {
    const std::int32_t difference = a - b;
    return difference < 0 ? difference + 256 : difference;
}

// Result byte p = text[p] + keystream[p] mod 256, for every position of the text. Further
// keystream bytes are ignored; a keystream shorter than the text throws std::invalid_argument.
ByteString AddKeystream(const ByteString& keystream, const ByteString& text);

// Result byte p = text[p] - keystream[p] mod 256; undoes AddKeystream with the same keystream.
ByteString SubtractKeystream(const ByteString& keystream, const ByteString& text);

} // namespace kalvero
