// UTF-8 sequences byte by byte, for the code that steps through text a character at a time.
#pragma once

#include <cstddef>
#include <string_view>

namespace kalvero {

// A byte that only continues a sequence (10xxxxxx), never starts one.
constexpr bool IsContinuation(char byte) {
    return (static_cast<unsigned char>(byte) & 0xC0) == 0x80;
}

// The length of the well-formed UTF-8 sequence at the start of `text`, or 0 (also for an
// empty text): no overlong forms, no surrogates, nothing beyond U+10FFFF, nothing cut off.
std::size_t SequenceLength(std::string_view text);

// The number of characters in `text`, each byte that starts no well-formed sequence counted
// as one.
std::size_t CharacterCount(std::string_view text);

} // namespace kalvero
