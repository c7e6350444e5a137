/*
 * Works out the matrix shape of a pass and its two column shifts.
 */
#include "SwirlPass.h"

#include "MatrixGeometry.h"

namespace kalvero {

SwirlPassLayout MakeSwirlPassLayout(std::size_t length, std::int32_t passValue) {
    const MatrixShape shape = MatrixGeometry(static_cast<std::int64_t>(length), passValue);
    SwirlPassLayout layout;
    layout.rows = static_cast<std::size_t>(shape.rows);
    layout.columns = static_cast<std::size_t>(shape.columns);
    layout.tail = static_cast<std::size_t>(shape.tail);
    const auto value = static_cast<std::size_t>(passValue);
    // Columns holding a tail cell are one taller, hence two moduli: value 10 on 4 rows gives 0 and
    // 2.
    layout.longShift = value % (layout.rows + 1);
    layout.shortShift = value % layout.rows;
    return layout;
}

} // namespace kalvero
