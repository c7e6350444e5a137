// How a block's bytes appear in a text panel: Windows-1252 text up to the first zero byte or
// line break, with a placeholder for every byte that has no printable character.
#pragma once

#include "ByteString.h"

#include <QString>

namespace kalvero {

// Shown for control bytes, DEL, the soft hyphen and the five bytes Windows-1252 leaves unused.
inline constexpr char16_t CaptionPlaceholder = u'\u25A1'; // white square

// No panel is wide enough for more characters than this; the rest is never converted.
inline constexpr qsizetype CaptionLimit = 256;

QString BlockCaption(const ByteString& bytes);

} // namespace kalvero
