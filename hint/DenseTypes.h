// Which types a start with the entropy of random bytes can really have: compressed, encrypted
// and media formats. The file-type library also names types whose few signature bytes one
// random block in a few hundred has (a zlib header, an audio frame, a text format's opening),
// so a weak signature is confirmed by the data behind it.
#pragma once

#include <cstddef>
#include <cstdint>
#include <span>
#include <string_view>

namespace kalvero {

// Shorter starts hold too little behind a signature of two or three bytes to bear it out.
inline constexpr std::size_t ShortestBorneOut = 32;

// True when `start`, at the entropy of random bytes, is of `type` (a MIME type the file-type
// library gave it): a type whose real files are that dense, its weak signatures borne out.
bool DenseOfType(std::string_view type, std::span<const std::uint8_t> start);

} // namespace kalvero
