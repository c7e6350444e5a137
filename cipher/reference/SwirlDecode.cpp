/*
 * Undoes the swirl by running its passes backwards. For each key byte the text is cut into the
 * columns that the encoding pass wrote one after another, UnrotateColumns turns them back, and
 * JoinRows reads them out row by row. The shape depends on nothing but text length and pass value,
 * and no pass changes the length, so each pass finds the shape its counterpart used.
 */
#include "SwirlDecode.h"

#include <algorithm>
#include <stdexcept>

namespace kalvero {

void UnrotateColumns(ColumnTable& columns, std::int32_t passValue) {
    RotateAlternately(columns, passValue, false);
}

ByteString JoinRows(const MatrixShape& shape, const ColumnTable& columns) {
    const auto [rows, width, tail] = shape;
    if (!IsMatrixShape(shape) || static_cast<std::int64_t>(columns.size()) != width) {
        throw std::invalid_argument("JoinRows: the shape does not fit the columns");
    }
    // The first `tail` columns hold one byte more than the rest; checking this first keeps the
    // indexing below within each column.
    for (std::int64_t j = 0; j < width; ++j) {
        const auto expected = j < tail ? rows + 1 : rows;
        if (static_cast<std::int64_t>(columns[static_cast<std::size_t>(j)].size()) != expected) {
            throw std::invalid_argument("JoinRows: a column has the wrong length");
        }
    }
    ByteString text;
    text.reserve(static_cast<std::size_t>(rows * width + tail));
    for (std::int64_t b = 0; b < rows; ++b) {
        for (std::int64_t j = 0; j < width; ++j) {
            text.push_back(columns[static_cast<std::size_t>(j)][static_cast<std::size_t>(b)]);
        }
    }
    for (std::int64_t j = 0; j < tail; ++j) {
        text.push_back(columns[static_cast<std::size_t>(j)][static_cast<std::size_t>(rows)]);
    }
    return text;
}

ByteString SwirlDecode(ByteString text, const ByteString& key) {
    if (text.empty()) {
        return text;
    }
    for (auto keyByte = key.rbegin(); keyByte != key.rend(); ++keyByte) {
        const std::int32_t passValue = *keyByte + 1;
        const MatrixShape shape = MatrixGeometry(static_cast<std::int64_t>(text.size()), passValue);
        const auto [rows, width, tail] = shape;
        // The columns stand one after another: 1..T with R + 1 bytes, the rest with R.
        ColumnTable columns(static_cast<std::size_t>(width));
        // Length 7 with key byte 1 gives 2 rows, 3 columns and tail 1: "DGABECF" is cut into
        // "DGA", "BE" and "CF" and comes out as "ABCDEFG".
        auto from = text.begin();
        for (std::int64_t j = 0; j < width; ++j) {
            const auto length = static_cast<std::ptrdiff_t>(j < tail ? rows + 1 : rows);
            columns[static_cast<std::size_t>(j)].assign(from, from + length);
            from += length;
        }
        UnrotateColumns(columns, passValue);
        text = JoinRows(shape, columns);
    }
    return text;
}

} // namespace kalvero
