// The encoding direction of the matrix swirl: one key-driven transposition pass per key byte.
#pragma once

#include "ByteString.h"
#include "MatrixGeometry.h"

#include <cstdint>
#include <vector>

namespace kalvero {

// Column strings 1..C of one pass; index 0 holds column 1.
using ColumnTable = std::vector<ByteString>;

// Reads the matrix of `text` column by column, the tail byte of columns 1..T last in each.
ColumnTable SplitColumns(const ByteString& text, const MatrixShape& shape);

// Rotates every column by passValue mod its length: odd-numbered columns right, even left.
void RotateColumns(ColumnTable& columns, std::int32_t passValue);

// Rotates every column by passValue mod its length, odd-numbered columns right and even ones
// left when oddColumnsRight holds, the other way round when not.
void RotateAlternately(ColumnTable& columns, std::int32_t passValue, bool oddColumnsRight);

// One pass per key byte, first byte first. An empty text gives an empty result; an empty key
// makes no pass and gives the text back unchanged.
ByteString SwirlEncode(ByteString text, const ByteString& key);

} // namespace kalvero
