// One matrix swirl pass as a fixed rearrangement of positions, applied to any element type:
// bytes when coding, position tables when composing the passes of a key.
#pragma once

#include "SwirlPassLayout.h"

#include <cstddef>
#include <cstdint>

namespace kalvero {

// The layout for a text of `length` bytes (>= 1) under pass value `passValue` (key byte + 1).
SwirlPassLayout MakeSwirlPassLayout(std::size_t length, std::int32_t passValue);

// Walks the pass column by column: visit(k, i) for output position k taking input position i,
// k rising from 0. Column j holds input positions j, C + j, 2C + j, ...; the rotation only picks
// the row at which the column's output starts.
template <typename Visit>
inline void ForEachSwirlMove(const SwirlPassLayout& layout, Visit&& visit) {
    const std::size_t stride = layout.Columns();
    std::size_t k = 0;
    for (std::size_t j = 0; j < layout.Columns(); ++j) {
        const auto [height, firstRow] = SwirlColumnOf(layout, j);
        std::size_t i = firstRow * stride + j;
        for (std::size_t r = firstRow; r < height; ++r, i += stride) {
            visit(k++, i);
        }
        i = j;
        for (std::size_t r = 0; r < firstRow; ++r, i += stride) {
            visit(k++, i);
        }
    }
}

// target[k] = source[i] for every move of the pass: the encoding pass.
template <typename T>
void ApplySwirlPass(const SwirlPassLayout& layout, const T* source, T* target) {
    ForEachSwirlMove(layout,
                     [source, target](std::size_t k, std::size_t i) { target[k] = source[i]; });
}

// target[i] = source[k] for every move of the pass: undoes ApplySwirlPass.
template <typename T>
void UndoSwirlPass(const SwirlPassLayout& layout, const T* source, T* target) {
    ForEachSwirlMove(layout,
                     [source, target](std::size_t k, std::size_t i) { target[i] = source[k]; });
}

} // namespace kalvero
