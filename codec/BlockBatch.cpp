/*
 * Hands the filled part of a batch to a coder as one run, for coding or a password change, and
 * wipes the texts at the end.
 */
#include "BlockBatch.h"

#include "SecretMemory.h"

#include <array>
#include <span>

namespace kalvero {

BlockBatch::~BlockBatch() {
    // Goes past count_ too: the batch is reused in a ring, so later places may still hold an
    // earlier, fuller read.
    for (std::size_t i = 0; i < MaxBlocks; ++i) {
        Wipe(texts_[i]);
        Wipe(results_[i]);
    }
}

void BlockBatch::Code(BlockCoder& coder, Direction direction) {
    std::array<BlockCoder::Block, MaxBlocks> blocks{};
    for (std::size_t i = 0; i < count_; ++i) {
        blocks[i] = {texts_[i], results_[i]};
    }
    const auto first = static_cast<std::uint64_t>(firstNumber_);
    // Ends at count_, so a short last batch of 7 passes 7 entries, not the 23 left empty.
    const std::span<const BlockCoder::Block> run(blocks.data(), count_);
    if (direction == Direction::Encode) {
        coder.EncodeRun(first, run);
    } else {
        coder.DecodeRun(first, run);
    }
}

// Needs a coder made with both passwords' tables, as BlockWorkers::CodeWith makes it.
void BlockBatch::Recode(BlockCoder& recoder) {
    std::array<BlockCoder::Block, MaxBlocks> blocks{};
    for (std::size_t i = 0; i < count_; ++i) {
        blocks[i] = {texts_[i], results_[i]};
    }
    recoder.RecodeRun(static_cast<std::uint64_t>(firstNumber_),
                      std::span<const BlockCoder::Block>(blocks.data(), count_));
}

} // namespace kalvero
