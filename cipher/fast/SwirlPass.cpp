/*
 * Works out a pass's matrix shape and its two column rotations.
 */
#include "SwirlPass.h"

#include "MatrixGeometry.h"

namespace kalvero {

SwirlPassLayout MakeSwirlPassLayout(std::size_t length, std::int32_t passValue) {
    SwirlPassLayout layout;
    layout.shape = MatrixGeometry(static_cast<std::int64_t>(length), passValue);
    const auto value = static_cast<std::size_t>(passValue);
    // Tail columns are one row taller: with 10 rows, value 98 gives 10 here, 8 below.
    layout.longShift = value % (layout.Rows() + 1);
    layout.shortShift = value % layout.Rows();
    return layout;
}

} // namespace kalvero
