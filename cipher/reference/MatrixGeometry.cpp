#include "MatrixGeometry.h"

#include <cmath>
#include <stdexcept>

namespace kalvero {

std::int64_t IntegerSquareRoot(std::int64_t n) {
    auto w = static_cast<std::int64_t>(std::sqrt(static_cast<double>(n)));
    // The double root can be one off for very large n; settle it exactly.
    while (w * w > n) {
        --w;
    }
    while ((w + 1) * (w + 1) <= n) {
        ++w;
    }
    return w;
}

bool IsMatrixShape(const MatrixShape& shape) {
    return shape.rows >= 1 && shape.columns >= shape.rows && shape.tail >= 0 &&
           shape.tail < shape.rows;
}

MatrixShape MatrixGeometry(std::int64_t length, std::int32_t passValue) {
    if (length < 1 || passValue < 1) {
        throw std::invalid_argument("MatrixGeometry needs a text of at least one byte and a "
                                    "pass value of at least 1");
    }
    const std::int64_t w = IntegerSquareRoot(length);
    // From w = 66 on the divisor is fixed at 67, so long texts keep between w - 66 and w rows.
    const std::int64_t m = (w + 1 >= 67) ? 67 : w;
    const std::int64_t r = passValue % m;
    std::int64_t rows = w - r;
    if (rows == 0) {
        rows = 1;
    }
    const std::int64_t columns = length / rows;
    return MatrixShape{rows, columns, length - rows * columns};
}

} // namespace kalvero
