// How many bits of information the bytes of a text carry, against what random bytes carry.
#pragma once

#include <cstddef>
#include <cstdint>
#include <span>

namespace kalvero {

// Shannon entropy of `bytes` in bits per byte, 0..8.
double ByteEntropy(std::span<const std::uint8_t> bytes);
// The entropy that `length` uniformly random bytes have on average (below 8 for short runs,
// where not every byte value can occur).
double RandomByteEntropy(std::size_t length);

} // namespace kalvero
