// The phase colours of the keystream generator, worked out without running it.
#pragma once

#include "Colour.h"

#include <cstdint>
#include <vector>

namespace kalvero {

// The colours MakeKeystream reports, in order, for a key of keyLength bytes (>= 1) and a text
// of `length` bytes (>= 0): they depend on nothing else.
std::vector<Colour> KeystreamColours(std::int64_t keyLength, std::int64_t length);

} // namespace kalvero
