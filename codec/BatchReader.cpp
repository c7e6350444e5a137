#include "BatchReader.h"

#include "SecretMemory.h"

namespace kalvero {

BatchReader::~BatchReader() {
    Wipe(carry_);
}

void BatchReader::Read(BlockBatch& batch) {
    // Batches end before block numbers that are multiples of MaxBlocks.
    const auto span = static_cast<std::int64_t>(BlockBatch::MaxBlocks);
    const auto count = static_cast<std::size_t>(span - nextNumber_ % span);
    batch.Read(input_, nextNumber_, count, carry_);
    nextNumber_ += static_cast<std::int64_t>(batch.Count());
    stalled_ = batch.Stalled();
    ended_ = batch.InputEnded();
    if (batch.ReadFailure()) {
        error_.Fail(nextNumber_, *batch.ReadFailure());
    }
}

} // namespace kalvero
