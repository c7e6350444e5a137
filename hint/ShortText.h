// Whether a start too short for its entropy to say anything reads as text: the one sign left
// that a short file was decoded under the right password.
#pragma once

#include <cstddef>
#include <cstdint>
#include <span>

namespace kalvero {

// Below this length printable characters alone let too many random starts pass (one in 15000
// at 12 bytes, one in 50 at 4), so the words must also have an ordinary shape: then one in 500
// passes at 4 bytes, one in 17000 at 6 and one in 500000 at 8.
inline constexpr std::size_t ShortestPlainText = 16;

// True when `start` is well-formed UTF-8 of printable characters, spaces, tabs and line ends
// (a carriage return only before a line feed), and, when shorter than ShortestPlainText, each
// word is a number ("4711", "12.03.", "+49-30") or letters in small letters, capitalised or
// in capitals ("ja", "Milch", "PIN", "E-Mail"), with an opening bracket or quote before it and
// punctuation after it at most.
bool ReadsAsText(std::span<const std::uint8_t> start);

} // namespace kalvero
