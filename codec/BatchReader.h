// The first stage of a run: reads the input in order into batches of consecutive blocks. The
// workers read through it one at a time, each into the batch it codes next.
#pragma once

#include "BlockBatch.h"
#include "ByteFile.h"
#include "ByteString.h"
#include "RunError.h"

#include <cstdint>
#include <mutex>

namespace kalvero {

class BatchReader {
  public:
    // `input`, `error` and `transfers` must outlive the reader. `transfers` is held while the
    // run reads or writes, so that a read never overlaps a write and none follows a failure.
    BatchReader(ByteFile& input, RunError& error, std::mutex& transfers)
        : input_(input), error_(error), transfers_(transfers) {}

    // Whether to read another batch now. Nothing is read once the input has ended or the run
    // has failed; a stalled input (a pipe with nothing more for now) is read again only once
    // everything before is written, so that a stream's blocks go out as they come in. Reads
    // take turns: this is asked only between them.
    bool MayRead(bool allWritten) const {
        return !ended_ && !error_.IsSet() && (!stalled_ || allWritten);
    }
    // Reads the next blocks into `batch`, unless the run has failed since MayRead; gives whether
    // it read. A failed read fails the run at the block it would have read; the blocks before it
    // stay in the batch.
    bool Read(BlockBatch& batch);

  private:
    ByteFile& input_;
    RunError& error_;
    std::mutex& transfers_;
    std::int64_t nextNumber_ = 1;
    ByteString carry_; // the bytes read of block nextNumber_
    bool stalled_ = false;
    bool ended_ = false;
};

} // namespace kalvero
