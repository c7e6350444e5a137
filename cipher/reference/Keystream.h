// The keystream generator: grows a stream from the block key, cuts it, swirls it and folds it.
#pragma once

#include "ByteString.h"
#include "Colour.h"

#include <cstdint>

namespace kalvero {

// The sparse sample sum over the stream as it stands: the bytes at positions 1, 1 + step, ...
// (step = N div keyLength, keyLength samples) that lie beyond keyLength + 10, summed mod 256.
// Throws std::invalid_argument unless 1 <= keyLength <= stream length.
std::int32_t SampleSum(const ByteString& stream, std::int64_t keyLength);

// The runs of even and of odd growth values, counted before any adjustment.
struct ParityRuns {
    std::int32_t even = 0;
    std::int32_t odd = 0;
};

// Counts v into the runs and gives the byte to append: the sixth even value in a row is raised
// to odd, the eighth odd value in a row is raised to even (255 becomes 0); either resets both.
std::int32_t ApplyParityRule(std::int32_t v, ParityRuns& runs);

// The growth phase alone: the key (doubled while short) grown to 4 * length + K + 51 bytes.
// Reports red at the start and maroon, red, maroon as the stream passes length, 2 * length and
// 3 * length.
ByteString GrowStream(const ByteString& key, std::int64_t length, const ColourSink& sink);

// The keystream of `length` bytes for `key`; reports its phase colours to `sink` (which may be
// empty). Throws std::invalid_argument for an empty key or a negative length.
ByteString MakeKeystream(const ByteString& key, std::int64_t length, const ColourSink& sink);

// The stream length after the key has been doubled while short (8, 8, 12, 8, 10 for keys of
// 1 to 5 bytes, the key length from 6 on).
std::int64_t StartLength(std::int64_t keyLength);

} // namespace kalvero
