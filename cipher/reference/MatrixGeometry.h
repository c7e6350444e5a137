// The shape of the matrix that one swirl pass lays a text out in.
#pragma once

#include <cstdint>

namespace kalvero {

// R full rows of C bytes, then a tail of T bytes under columns 1..T; R * C + T is the length.
struct MatrixShape {
    std::int64_t rows = 0;    // R
    std::int64_t columns = 0; // C
    std::int64_t tail = 0;    // T
    friend bool operator==(const MatrixShape&, const MatrixShape&) = default;
};

// Whether `shape` is one that MatrixGeometry gives: at least one row, at least as many columns
// as rows, and a tail shorter than a column.
bool IsMatrixShape(const MatrixShape& shape);

// The shape for a text of `length` bytes under pass value `passValue` (key byte + 1).
// Throws std::invalid_argument for a length or pass value below 1.
MatrixShape MatrixGeometry(std::int64_t length, std::int32_t passValue);

// The integer square root: the largest w with w * w <= n.
std::int64_t IntegerSquareRoot(std::int64_t n);

} // namespace kalvero
