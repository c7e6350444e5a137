// Consecutive blocks of a run, filled by the reader, coded by a worker and emptied by the
// writer: the unit of the run's read-ahead, and the job of one worker thread.
#pragma once

#include "BlockCoder.h"
#include "BlockCoding.h"
#include "ByteString.h"
#include "FileError.h"

#include <array>
#include <cstddef>
#include <cstdint>
#include <optional>

namespace kalvero {

class BlockBatch {
  public:
    BlockBatch() = default;
    ~BlockBatch(); // wipes the texts: plain text on one side of every batch
    BlockBatch(const BlockBatch&) = delete;
    BlockBatch& operator=(const BlockBatch&) = delete;

    // About 300 KB of blocks: a contiguous run of block numbers long enough that a coder reuses
    // its tables of the leading digits across it, short enough that every thread has one and a
    // run's memory stays small (a batch holds its texts and their results). A coder's lanes end
    // at multiples of ten block numbers, so 30 blocks from a multiple of 30 fill one set of 30
    // lanes; 32 left sets of 28 and 4.
    static constexpr std::size_t MaxBlocks = 30;

    std::int64_t FirstNumber() const { return firstNumber_; }
    // The blocks read, each of at least one byte.
    std::size_t Count() const { return count_; }
    // The input was exhausted: no block follows this batch.
    bool InputEnded() const { return inputEnded_; }
    // The input had no more for now (a pipe): reading on may wait for its writer.
    bool Stalled() const { return stalled_; }
    // The error of the read that failed after the blocks of this batch, if one did.
    const std::optional<FileError>& ReadFailure() const { return readFailure_; }

    // Block i (from 0) as read, and its coded or decoded form.
    ByteString& Text(std::size_t i) { return texts_[i]; }
    ByteString& Result(std::size_t i) { return results_[i]; }
    const ByteString& Result(std::size_t i) const { return results_[i]; }

    // Codes every block of the batch into its result.
    void Code(BlockCoder& coder, Direction direction);
    // Decodes every block under the old password of `recoder` and encodes it under its new one
    // into its result: a change of password, the plain text only in the coder's memory.
    void Recode(BlockCoder& recoder);

  private:
    friend class BatchReader; // fills the batch

    std::int64_t firstNumber_ = 1;
    std::size_t count_ = 0;
    bool inputEnded_ = false;
    bool stalled_ = false;
    std::optional<FileError> readFailure_;
    std::array<ByteString, MaxBlocks> texts_;
    std::array<ByteString, MaxBlocks> results_;
};

} // namespace kalvero
