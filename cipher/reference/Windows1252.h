// The Western European code page a password's characters are coded in: one byte per character.
#pragma once

#include <cstdint>
#include <optional>

namespace kalvero {

// The byte of `codePoint` in Windows-1252, or none for a character the code page lacks (also
// U+0080 to U+009F, whose bytes stand for other characters there).
std::optional<std::uint8_t> Windows1252Byte(char32_t codePoint);

// The character of `byte` in Windows-1252, or none for the five bytes the code page leaves
// unused (0x81, 0x8D, 0x8F, 0x90, 0x9D).
std::optional<char32_t> Windows1252Character(std::uint8_t byte);

} // namespace kalvero
