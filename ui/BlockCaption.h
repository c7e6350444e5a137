// How a block's bytes appear in a text panel: Windows-1252 text up to the first zero byte or
// line break, with a placeholder for every byte that has no printable character.
#pragma once

#include "ByteString.h"

#include <QString>
#include <algorithm>
#include <cstdint>
#include <span>

namespace kalvero {

// Shown for control bytes, DEL, the soft hyphen and the five bytes Windows-1252 leaves unused.
inline constexpr char16_t CaptionPlaceholder = u'\u25A1'; // white square

// No panel is wide enough for more characters than this; the rest is never converted.
inline constexpr qsizetype CaptionLimit = 256;

QString BlockCaption(std::span<const std::uint8_t> bytes);

// The start of a block that its caption can show; a window keeps this much of the last block
// and formats it only when a panel may be painted.
inline std::span<const std::uint8_t> CaptionBytes(const ByteString& bytes) {
    return std::span(bytes).first(std::min(bytes.size(), static_cast<std::size_t>(CaptionLimit)));
}

} // namespace kalvero
