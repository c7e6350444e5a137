// One block of a file through the cipher engine, in either direction, under its own block key.
#pragma once

#include "ByteString.h"
#include "CodecObserver.h"

#include <cstdint>

namespace kalvero {

enum class Direction { Encode, Decode };

// The block key: the password followed by the block number's decimal digits.
ByteString BlockKey(const ByteString& password, std::int64_t blockNumber);

struct CodedBlock {
    ByteString sourceText; // the plain form
    ByteString codedText;  // the coded form
};

// Codes one block of at least one byte. Reports black and the keystream's phase colours to
// `observer` (black before the block's own swirl when encoding, after the keystream when
// decoding); ShowBlock and the rest are the caller's.
CodedBlock CodeBlock(Direction direction, const ByteString& blockKey, ByteString text,
                     CodecObserver& observer);

} // namespace kalvero
