// The byte string that every cipher operation takes and gives: any byte values, zero included.
#pragma once

#include <cstdint>
#include <string_view>
#include <vector>

namespace kalvero {

using ByteString = std::vector<std::uint8_t>;

// Bytes of a text taken one to one (tests and fixtures spell keys as plain strings).
inline ByteString ToByteString(std::string_view text) {
    return ByteString(text.begin(), text.end());
}

} // namespace kalvero
