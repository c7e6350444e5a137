// The portable build of the lane kernels: 16 lanes, as wide as the baseline of most targets.
#include "LaneKernelsOfWidth.h"

namespace kalvero {

const LaneKernels& PortableLaneKernels() {
    return KernelsOfWidth<16>;
}

} // namespace kalvero
