// One matrix swirl pass as the fast path and the lane kernels walk it: the matrix's shape, the
// rotations of its columns and the row at which each column's output starts.
#pragma once

#include "MatrixGeometry.h"

#include <cstddef>

namespace kalvero {

// The functions here are always inlined: the AVX2 build of the kernels calls them, and no code
// of that build may be shared with the portable one.

// The matrix of one pass and the rotation amounts of its longer (R + 1) and shorter (R) columns.
struct SwirlPassLayout {
    MatrixShape shape;
    std::size_t longShift = 0;
    std::size_t shortShift = 0;

    // The shape's sizes as the indices that walk the matrix.
    [[gnu::always_inline]] std::size_t Rows() const { return static_cast<std::size_t>(shape.rows); }
    [[gnu::always_inline]] std::size_t Columns() const {
        return static_cast<std::size_t>(shape.columns);
    }
    [[gnu::always_inline]] std::size_t Tail() const { return static_cast<std::size_t>(shape.tail); }
};

// A single row leaves every column one element long: the pass moves nothing.
[[gnu::always_inline]] inline bool IsIdentity(const SwirlPassLayout& layout) {
    return layout.Rows() == 1;
}

// The height of column j and the row at which its output starts. Odd-numbered columns (j even)
// turn right, even-numbered ones left.
struct SwirlColumn {
    std::size_t height;
    std::size_t firstRow;
};
[[gnu::always_inline]] inline SwirlColumn SwirlColumnOf(const SwirlPassLayout& layout,
                                                        std::size_t j) {
    const bool longColumn = j < layout.Tail();
    const std::size_t height = longColumn ? layout.Rows() + 1 : layout.Rows();
    const std::size_t shift = longColumn ? layout.longShift : layout.shortShift;
    return {height, (j % 2 == 0) ? (shift == 0 ? 0 : height - shift) : shift};
}

} // namespace kalvero
