// The blocks of a run: their size, the two directions, the lengths of a file's blocks and the
// colours the coding of one block shows.
#pragma once

#include "Colour.h"

#include <cstddef>
#include <cstdint>
#include <vector>

namespace kalvero {

// Bytes per block; the last block of a file may be shorter.
inline constexpr std::int32_t BlockSize = 10111;

enum class Direction { Encode, Decode };

// The lengths of the blocks of a file of `fileSize` bytes, each once: the full length and that
// of a shorter last block. Only the full length when the size is unknown (negative).
std::vector<std::size_t> BlockLengths(std::int64_t fileSize);

// The fore colours the coding of one block shows, in order, for a block key of `keyLength`
// bytes and a block of `length` bytes: black before the keystream's phase colours when
// encoding, after them when decoding (black marks the swirl of the block's own text).
std::vector<Colour> BlockColours(Direction direction, std::size_t keyLength, std::size_t length);

} // namespace kalvero
