// The length of a block number in decimal, as a block's key spells it after the password.
#pragma once

#include <cstddef>
#include <cstdint>

namespace kalvero {

constexpr std::size_t DecimalDigitCount(std::uint64_t number) {
    std::size_t count = 1;
    for (; number >= 10; number /= 10) {
        ++count;
    }
    return count;
}

} // namespace kalvero
