// The first stage of a run: reads the input in order into batches of consecutive blocks, with
// as few system calls as the input allows.
#pragma once

#include "BlockBatch.h"
#include "ByteFile.h"
#include "ByteString.h"
#include "RunError.h"

#include <cstddef>
#include <cstdint>

namespace kalvero {

class BatchReader {
  public:
    // `input` and `error` must outlive the reader.
    BatchReader(ByteFile& input, RunError& error) : input_(input), error_(error) {}
    ~BatchReader();
    BatchReader(const BatchReader&) = delete;
    BatchReader& operator=(const BatchReader&) = delete;

    // Whether to read another batch now. Nothing is read once the input has ended or the run
    // has failed; a stalled input (a pipe with nothing more for now) is read again only once
    // everything before is written, so that a stream's blocks go out as they come in.
    bool MayRead(bool allWritten) const {
        return !ended_ && !error_.IsSet() && (!stalled_ || allWritten);
    }
    // Reads the next blocks into `batch`, up to the next block number that is a multiple of
    // MaxBlocks, until the input ends (the last block may then be short), a read fails, or the
    // input delivers less than asked for after at least one whole block (a pipe with nothing
    // more for now: the bytes of the block in hand wait for the next batch). A failed read
    // fails the run at the block it would have read; the blocks before it stay in the batch.
    void Read(BlockBatch& batch);

  private:
    // Makes `batch` the next one, empty but for the bytes carried over; gives how many blocks
    // it may take.
    std::size_t Start(BlockBatch& batch);
    // Reads up to `count` blocks into the started `batch`; gives how many it holds.
    std::size_t Fill(BlockBatch& batch, std::size_t count);

    ByteFile& input_;
    RunError& error_;
    std::int64_t nextNumber_ = 1;
    ByteString carry_; // the bytes read of block nextNumber_
    bool stalled_ = false;
    bool ended_ = false;
};

} // namespace kalvero
