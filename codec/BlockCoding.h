// One block of a file through the cipher engine, in either direction, under its own block key.
#pragma once

#include "BlockCoder.h"
#include "ByteString.h"
#include "Colour.h"

#include <cstddef>
#include <cstdint>
#include <span>
#include <vector>

namespace kalvero {

// Bytes per block; the last block of a file may be shorter.
inline constexpr std::int32_t BlockSize = 10111;

enum class Direction { Encode, Decode };

// The lengths of the blocks of a file of `fileSize` bytes, each once: the full length and that
// of a shorter last block. Only the full length when the size is unknown (negative).
std::vector<std::size_t> BlockLengths(std::int64_t fileSize);

// The block key: the password followed by the block number's decimal digits.
ByteString BlockKey(const ByteString& password, std::int64_t blockNumber);

// Codes block `blockNumber` (from 1) of at least one byte with the run's coder, which holds the
// password; `out` has the size of `text`.
void CodeBlock(BlockCoder& coder, Direction direction, std::int64_t blockNumber,
               std::span<const std::uint8_t> text, std::span<std::uint8_t> out);

// The fore colours the coding of one block shows, in order, for a block key of `keyLength`
// bytes and a block of `length` bytes: black before the keystream's phase colours when
// encoding, after them when decoding (black marks the swirl of the block's own text).
std::vector<Colour> BlockColours(Direction direction, std::size_t keyLength, std::size_t length);

} // namespace kalvero
