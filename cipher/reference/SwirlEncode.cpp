/*
 * Shuffles the bytes of a text once per key byte without changing their values. Each pass takes
 * its shape from MatrixGeometry, splits the text into columns, rotates neighbouring columns in
 * opposite directions and writes the columns one after another as the next pass's input.
 * RotateAlternately also serves the decoder, which calls it with the flag reversed.
 */
#include "SwirlEncode.h"

#include <algorithm>
#include <stdexcept>

namespace kalvero {

ColumnTable SplitColumns(const ByteString& text, const MatrixShape& shape) {
    const auto [rows, columns, tail] = shape;
    if (!IsMatrixShape(shape) || rows * columns + tail != static_cast<std::int64_t>(text.size())) {
        throw std::invalid_argument("SplitColumns: the shape does not fit the text");
    }
    ColumnTable table(static_cast<std::size_t>(columns));
    for (std::int64_t j = 0; j < columns; ++j) {
        ByteString& column = table[static_cast<std::size_t>(j)];
        column.reserve(static_cast<std::size_t>(j < tail ? rows + 1 : rows));
        for (std::int64_t b = 0; b < rows; ++b) {
            column.push_back(text[static_cast<std::size_t>(b * columns + j)]);
        }
    }
    for (std::int64_t j = 0; j < tail; ++j) {
        table[static_cast<std::size_t>(j)].push_back(
            text[static_cast<std::size_t>(rows * columns + j)]);
    }
    return table;
}

void RotateAlternately(ColumnTable& columns, std::int32_t passValue, bool oddColumnsRight) {
    for (std::size_t index = 0; index < columns.size(); ++index) {
        ByteString& column = columns[index];
        if (column.empty()) {
            continue;
        }
        // The remainder is below the column length, so the iterators stay in range: pass value 256
        // turns a column of 100 bytes by 56 and leaves one of 64 as it is.
        const auto s =
            static_cast<std::ptrdiff_t>(static_cast<std::size_t>(passValue) % column.size());
        const bool odd = index % 2 == 0; // column numbers count from 1
        if (odd == oddColumnsRight) {
            std::rotate(column.begin(), column.end() - s, column.end()); // right by s
        } else {
            std::rotate(column.begin(), column.begin() + s, column.end()); // left by s
        }
    }
}

void RotateColumns(ColumnTable& columns, std::int32_t passValue) {
    RotateAlternately(columns, passValue, true);
}

ByteString SwirlEncode(ByteString text, const ByteString& key) {
    if (text.empty()) {
        return text;
    }
    for (const std::uint8_t keyByte : key) {
        // The + 1 lifts key byte 0 to pass value 1, the least that MatrixGeometry accepts.
        const std::int32_t passValue = keyByte + 1;
        const MatrixShape shape = MatrixGeometry(static_cast<std::int64_t>(text.size()), passValue);
        ColumnTable columns = SplitColumns(text, shape);
        RotateColumns(columns, passValue);
        // `columns` holds copies, so the text can be rebuilt in place.
        text.clear();
        for (const ByteString& column : columns) {
            text.insert(text.end(), column.begin(), column.end());
        }
    }
    return text;
}

} // namespace kalvero
