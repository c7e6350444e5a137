// The choice of the lane kernels' build, once per process.
#include "LaneKernels.h"

#include <cstdlib>

namespace kalvero {

#ifndef KALVERO_AVX2_LANES
// A build without the AVX2 lanes answers null, which sends ChosenLaneKernels to the portable ones.
const LaneKernels* Avx2LaneKernels() {
    return nullptr;
}
#endif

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
    // Initialised once even if several threads arrive together, so later changes to the
    // environment have no effect. The variable counts when merely set, even to an empty value.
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
