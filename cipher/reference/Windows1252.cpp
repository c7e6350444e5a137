#include "Windows1252.h"

#include <array>

namespace kalvero {

namespace {

// The characters of the bytes 0x80 to 0x9F; 0 marks the five bytes the code page leaves unused.
constexpr std::array<char32_t, 32> HighCharacters = {
    U'\u20AC', 0,         U'\u201A', U'\u0192', U'\u201E', U'\u2026', U'\u2020', U'\u2021',
    U'\u02C6', U'\u2030', U'\u0160', U'\u2039', U'\u0152', 0,         U'\u017D', 0,
    0,         U'\u2018', U'\u2019', U'\u201C', U'\u201D', U'\u2022', U'\u2013', U'\u2014',
    U'\u02DC', U'\u2122', U'\u0161', U'\u203A', U'\u0153', 0,         U'\u017E', U'\u0178',
};

} // namespace

std::optional<std::uint8_t> Windows1252Byte(char32_t codePoint) {
    if (codePoint < 0x80 || (codePoint >= 0xA0 && codePoint <= 0xFF)) {
        return static_cast<std::uint8_t>(codePoint); // ASCII and Latin-1 agree with it here
    }
    for (std::size_t i = 0; i < HighCharacters.size(); ++i) {
        if (HighCharacters[i] != 0 && HighCharacters[i] == codePoint) {
            return static_cast<std::uint8_t>(0x80 + i);
        }
    }
    return std::nullopt;
}

std::optional<char32_t> Windows1252Character(std::uint8_t byte) {
    if (byte < 0x80 || byte > 0x9F) {
        return byte;
    }
    const char32_t character = HighCharacters[byte - 0x80];
    return character != 0 ? std::optional(character) : std::nullopt;
}

} // namespace kalvero
