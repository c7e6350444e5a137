#include "KeystreamLanes.h"

#include <cstdlib>

namespace kalvero {

#ifndef KALVERO_AVX2_LANES
const LaneKernels* Avx2LaneKernels() {
    return nullptr;
}
#endif

namespace {

// The last pass's tiles are Tile rows by as many columns as a register has bytes, at most Widest.
constexpr std::size_t Tile = 16;
constexpr std::size_t Widest = 32;

std::size_t RoundUp(std::size_t n, std::size_t unit) {
    return (n + unit - 1) / unit * unit;
}

} // namespace

// The tiles reach past the matrix's last row and column.
std::size_t LastPassPadding(std::size_t rows, std::size_t columns) {
    return (RoundUp(rows, Tile) - rows + 1) * columns + Widest;
}

// Columns of RoundUp(rows + 1) bytes, the tail byte in the last row of its column; a
// register's worth more, read and written past the last column.
std::size_t LastPassColumnStore(std::size_t rows, std::size_t columns) {
    return RoundUp(columns, Widest) * RoundUp(rows + 1, Tile) + Widest;
}

namespace {

bool ProcessorHasAvx2() {
#if defined(__x86_64__) || defined(__i386__)
    return __builtin_cpu_supports("avx2");
#else
    return false;
#endif
}

} // namespace

const LaneKernels& ChosenLaneKernels() {
    static const LaneKernels& chosen = []() -> const LaneKernels& {
        const LaneKernels* const avx2 = Avx2LaneKernels();
        if (avx2 != nullptr && ProcessorHasAvx2() &&
            std::getenv("KALVERO_PORTABLE_CIPHER") == nullptr) {
            return *avx2;
        }
        return PortableLaneKernels();
    }();
    return chosen;
}

} // namespace kalvero
