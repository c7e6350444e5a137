// The growth phase of the keystream generator, made for speed: the same bytes as GrowStream,
// without colours, into a buffer that the caller reuses from block to block.
#pragma once

#include "ByteString.h"

#include <cstddef>
#include <cstdint>
#include <span>

namespace kalvero {

// stream := the key (doubled while short) grown to 4 * length + K + 51 bytes. The key must
// not be empty.
void GrowStreamInto(std::span<const std::uint8_t> key, std::size_t length, ByteString& stream);

} // namespace kalvero
