// The AVX2 build of the lane kernels: 32 lanes. This file alone is compiled for AVX2; nothing
// in it runs before ChosenLaneKernels has seen that the processor has it.
#include "LaneKernelsOfWidth.h"

namespace kalvero {

const LaneKernels* Avx2LaneKernels() {
    return &KernelsOfWidth<32>;
}

} // namespace kalvero
