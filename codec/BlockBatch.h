// Consecutive blocks of a run, read from the input and written to the output with as few system
// calls as the files allow: the unit of the run's read-ahead, and the job of one worker thread.
#pragma once

#include "BlockCoder.h"
#include "BlockCoding.h"
#include "ByteFile.h"
#include "ByteString.h"
#include "FileError.h"

#include <array>
#include <cstddef>
#include <cstdint>
#include <optional>
#include <span>

namespace kalvero {

class BlockBatch {
  public:
    BlockBatch() = default;
    ~BlockBatch(); // wipes the texts: plain text on one side of every batch
    BlockBatch(const BlockBatch&) = delete;
    BlockBatch& operator=(const BlockBatch&) = delete;

    // About 600 KB of blocks: a contiguous run of block numbers long enough that a coder reuses
    // its tables of the leading digits across it, short enough that every thread has one. A
    // coder's lanes end at multiples of ten block numbers, so 60 blocks from a multiple of 60
    // fill two sets of 30 lanes; 64 left sets of 26, 30 and 8.
    static constexpr std::size_t MaxBlocks = 60;

    // Reads the blocks numbered from `firstNumber` into the batch until `count` blocks
    // (1 to MaxBlocks) are full, the input ends (the last block may then be short), a read
    // fails, or the input delivers less than asked for after at least one whole block. `carry`
    // holds the bytes read of the block after the last batch, and takes those of the block
    // after this one. A failure is kept: it belongs to the block after the ones read whole.
    void Read(ByteFile& input, std::int64_t firstNumber, std::size_t count, ByteString& carry);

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

    // Codes every block of the batch into its result.
    void Code(BlockCoder& coder, Direction direction);
    // Decodes every block with `decoder` and encodes the plain block with `encoder` into its
    // result: a change of password, the plain text only in memory.
    void Recode(BlockCoder& decoder, BlockCoder& encoder);

    struct Written {
        std::size_t whole = 0; // blocks the output accepted in full, from the first
        std::size_t bytes = 0; // all the bytes it accepted
        // When whole < Count(): the error that stopped the write at block `whole`, or none for
        // a short write (a medium that filled up after part of that block).
        std::optional<FileError> failure;
    };
    // Writes the results in order. Judges the block where a write stops as a write of that
    // block alone would: a full medium after some of its bytes is a short write, a full medium
    // before any of them or any other failure is a file error.
    Written Write(ByteFile& output);

  private:
    std::int64_t firstNumber_ = 1;
    std::size_t count_ = 0;
    bool inputEnded_ = false;
    bool stalled_ = false;
    std::optional<FileError> readFailure_;
    std::array<ByteString, MaxBlocks> texts_;
    std::array<ByteString, MaxBlocks> results_;
};

} // namespace kalvero
