// The growth phase of the keystream generator, made for speed: the same bytes as GrowStream,
// without colours, in a buffer that the caller reuses from block to block.
#pragma once

#include "ByteString.h"

#include <cstddef>
#include <cstdint>
#include <span>

namespace kalvero {

// The key (doubled while short) grown to 4 * length + K + 51 bytes, made in `buffer`; the result
// points into it and stays valid until the buffer is used again. The key must not be empty.
std::span<const std::uint8_t> GrowStreamInto(std::span<const std::uint8_t> key, std::size_t length,
                                             ByteString& buffer);

} // namespace kalvero
