#include "TableSwirlPass.h"

#include <algorithm>
#include <cstring>
#include <utility>

namespace kalvero {
namespace {

// A square is Size rows of Size positions, each row one 16-byte register.
template <typename Index> struct Square {
    static constexpr std::size_t Size = 16 / sizeof(Index);
    typedef Index Row __attribute__((vector_size(16)));
};

// The first halves of a and b interleaved (a0 b0 a1 b1 ...), or the second halves.
template <typename Index, bool Second, std::size_t... I>
typename Square<Index>::Row Interleave(typename Square<Index>::Row a, typename Square<Index>::Row b,
                                       std::index_sequence<I...>) {
    constexpr std::size_t size = Square<Index>::Size;
    return __builtin_shufflevector(a, b, ((I % 2 ? size : 0) + (Second ? size / 2 : 0) + I / 2)...);
}

// Transposes the square in `rows`, using `spare` as well; gives the array that holds the result.
// Each round of interleaving rows r and r + Size / 2 turns the bits of (row, column) one place
// to the left; log2(Size) rounds swap them.
template <typename Index>
typename Square<Index>::Row* Transpose(typename Square<Index>::Row* rows,
                                       typename Square<Index>::Row* spare) {
    constexpr std::size_t size = Square<Index>::Size;
    constexpr auto elements = std::make_index_sequence<size>{};
    for (std::size_t round = size; round > 1; round /= 2) {
        for (std::size_t r = 0; r < size / 2; ++r) {
            spare[2 * r] = Interleave<Index, false>(rows[r], rows[r + size / 2], elements);
            spare[2 * r + 1] = Interleave<Index, true>(rows[r], rows[r + size / 2], elements);
        }
        std::swap(rows, spare);
    }
    return rows;
}

} // namespace

// The matrix goes into `columns` column by column (column j at j * (rows + 1)), whole squares
// transposed and the edges no square covers one position at a time; each column then goes out
// rotated.
template <typename Index>
void ApplySwirlPassBySquares(const SwirlPassLayout& layout, const Index* source, Index* target,
                             SecretVector<Index>& columns) {
    using Row = typename Square<Index>::Row;
    constexpr std::size_t size = Square<Index>::Size;
    const std::size_t rows = layout.Rows();
    const std::size_t width = layout.Columns();
    const std::size_t stride = rows + 1;
    if (columns.size() < width * stride) {
        columns.resize(width * stride);
    }
    Index* const store = columns.data();
    const std::size_t squaredRows = rows / size * size;
    const std::size_t squaredColumns = width / size * size;
    Row square[size];
    Row spare[size];
    for (std::size_t r0 = 0; r0 < squaredRows; r0 += size) {
        for (std::size_t c0 = 0; c0 < squaredColumns; c0 += size) {
            for (std::size_t q = 0; q < size; ++q) {
                std::memcpy(&square[q], source + (r0 + q) * width + c0, sizeof(Row));
            }
            const Row* const transposed = Transpose<Index>(square, spare);
            for (std::size_t q = 0; q < size; ++q) {
                std::memcpy(store + (c0 + q) * stride + r0, &transposed[q], sizeof(Row));
            }
        }
    }
    for (std::size_t r = 0; r < rows; ++r) {
        for (std::size_t c = r < squaredRows ? squaredColumns : 0; c < width; ++c) {
            store[c * stride + r] = source[r * width + c];
        }
    }
    for (std::size_t j = 0; j < layout.Tail(); ++j) {
        store[j * stride + rows] = source[rows * width + j];
    }
    for (std::size_t j = 0; j < width; ++j) {
        const auto [height, firstRow] = SwirlColumnOf(layout, j);
        const Index* const column = store + j * stride;
        target = std::copy(column + firstRow, column + height, target);
        target = std::copy(column, column + firstRow, target);
    }
}

template void ApplySwirlPassBySquares(const SwirlPassLayout&, const std::uint16_t*, std::uint16_t*,
                                      SecretVector<std::uint16_t>&);
template void ApplySwirlPassBySquares(const SwirlPassLayout&, const std::uint32_t*, std::uint32_t*,
                                      SecretVector<std::uint32_t>&);

} // namespace kalvero
