// How far a run has come, in whole percent of its input.
#pragma once

#include <cstdint>

namespace kalvero {

// The integer part of 100 × runningTotal ÷ fileSize, within 0..100, free of overflow for every
// 64-bit size; an empty file counts as read in full, an unknown size (negative) as 0.
int ProgressPercent(std::int64_t runningTotal, std::int64_t fileSize);

} // namespace kalvero
