// One swirl pass over a position table by transposing squares of it: the moves of
// ApplySwirlPass, several positions to a register, for the tables a run composes.
#pragma once

#include "SecretMemory.h"
#include "SwirlPass.h"

#include <cstdint>
#include <vector>

namespace kalvero {

// target[k] = source[i] for every move of the pass, as ApplySwirlPass gives; `columns` is
// scratch, resized as needed.
template <typename Index>
void ApplySwirlPassBySquares(const SwirlPassLayout& layout, const Index* source, Index* target,
                             SecretVector<Index>& columns);

extern template void ApplySwirlPassBySquares(const SwirlPassLayout&, const std::uint16_t*,
                                             std::uint16_t*, SecretVector<std::uint16_t>&);
extern template void ApplySwirlPassBySquares(const SwirlPassLayout&, const std::uint32_t*,
                                             std::uint32_t*, SecretVector<std::uint32_t>&);

} // namespace kalvero
