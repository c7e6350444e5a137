// A password's swirl passes composed into position tables for one text length: one table for
// the block's own text, one for its keystream's working stream.
#pragma once

#include "SecretMemory.h"

#include <cstddef>
#include <cstdint>
#include <span>
#include <variant>
#include <vector>

namespace kalvero {

// Positions of a text of some length; 16-bit where the length allows.
using PositionTable = std::variant<SecretVector<std::uint16_t>, SecretVector<std::uint32_t>>;

// The password's passes over a text of `length` bytes: position k of the swirled text takes
// position table[k] of the text.
struct ComposedPasswordSwirl {
    std::size_t length = 0;
    PositionTable text;   // over the text itself, `length` bytes
    PositionTable stream; // over the keystream's working stream, 4 * length + 21 bytes
};

// The password's passes over `length` bytes (at least 1), composed on up to `threads` threads.
ComposedPasswordSwirl ComposePasswordSwirl(std::span<const std::uint8_t> password,
                                           std::size_t length, unsigned threads);

} // namespace kalvero
