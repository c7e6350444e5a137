// The decoding direction of the matrix swirl: undoes the passes of SwirlEncode, last key byte
// first.
#pragma once

#include "ByteString.h"
#include "MatrixGeometry.h"
#include "SwirlEncode.h"

#include <cstdint>

namespace kalvero {

// Rotates every column back: odd-numbered columns left, even right, by passValue mod its length.
void UnrotateColumns(ColumnTable& columns, std::int32_t passValue);

// Reads the matrix row by row, then the tail from columns 1..T.
ByteString JoinRows(const MatrixShape& shape, const ColumnTable& columns);

// SwirlDecode(SwirlEncode(x, key), key) == x. Empty text and empty key as in SwirlEncode.
ByteString SwirlDecode(ByteString text, const ByteString& key);

} // namespace kalvero
