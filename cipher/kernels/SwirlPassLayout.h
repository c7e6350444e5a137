// One matrix swirl pass as the fast path and the lane kernels walk it: the matrix's shape, the
// rotations of its columns and the row at which each column's output starts.
#pragma once

#include <cstddef>

namespace kalvero {

// The matrix of one pass and the rotation amounts of its longer (R + 1) and shorter (R) columns.
struct SwirlPassLayout {
    std::size_t rows = 0;    // R
    std::size_t columns = 0; // C
    std::size_t tail = 0;    // T
    std::size_t longShift = 0;
    std::size_t shortShift = 0;
};

// The functions here are always inlined: the AVX2 build of the kernels calls them, and no code
// of that build may be shared with the portable one.

// A single row leaves every column one element long: the pass moves nothing.
[[gnu::always_inline]] inline bool IsIdentity(const SwirlPassLayout& layout) {
    return layout.rows == 1;
}

// The height of column j and the row at which its output starts. Odd-numbered columns (j even)
// turn right, even-numbered ones left.
struct SwirlColumn {
    std::size_t height;
    std::size_t firstRow;
};
[[gnu::always_inline]] inline SwirlColumn SwirlColumnOf(const SwirlPassLayout& layout,
                                                        std::size_t j) {
    const bool longColumn = j < layout.tail;
    const std::size_t height = longColumn ? layout.rows + 1 : layout.rows;
    const std::size_t shift = longColumn ? layout.longShift : layout.shortShift;
    return {height, (j % 2 == 0) ? (shift == 0 ? 0 : height - shift) : shift};
}

} // namespace kalvero
