// The last stage of a run: writes the coded batches in order and gives, on the calling thread,
// the reports one thread gives block by block.
#pragma once

#include "BlockBatch.h"
#include "BlockCoding.h"
#include "ByteFile.h"
#include "ByteString.h"
#include "CodecObserver.h"
#include "RunError.h"

#include <cstddef>
#include <cstdint>
#include <functional>
#include <vector>

namespace kalvero {

// What the reports of a run have shown; it outlives the run.
struct RunTally {
    RunTally() = default;
    ~RunTally(); // wipes the last block's texts: one of them is plain text
    RunTally(const RunTally&) = delete;
    RunTally& operator=(const RunTally&) = delete;

    std::int64_t fileSize = 0;     // the input's length at opening; -1 when unknown
    std::int64_t runningTotal = 0; // the bytes of the blocks reported
    ByteString sourceText;         // the last block reported
    ByteString codedText;
};

class BatchWriter {
  public:
    // Everything given must outlive the writer. `checkInput` throws FileError(Changed) when a
    // regular input is no longer the file it was at opening or was not read to its length.
    // With `flushedAtEnd` (an output flushed to the disk before it is kept) every batch written
    // starts on its way to the disk at once, so that the flush waits only for the last ones.
    BatchWriter(ByteFile& output, bool flushedAtEnd, CodecObserver& observer, Direction direction,
                std::size_t passwordLength, RunTally& tally, RunError& error,
                std::function<void()> checkInput);

    // Writes the batch after the last one written and reports its blocks. A failed or short
    // write fails the run at its block, after that block's reports.
    void Write(BlockBatch& batch);
    // Nothing more is to be written: the batch where the input ended is written, or the run has
    // failed at the next block.
    bool Done() const { return ended_ || error_.StopsBy(nextNumber_); }

  private:
    // The reports of block i of the batch up to ShowBlock; its texts become the last block's.
    void Report(BlockBatch& batch, std::size_t i);
    void CheckInput();

    ByteFile& output_;
    const bool flushedAtEnd_;
    std::int64_t bytesWritten_ = 0;
    CodecObserver& observer_;
    const Direction direction_;
    const std::size_t passwordLength_;
    RunTally& tally_;
    RunError& error_;
    const std::function<void()> checkInput_;
    std::vector<Colour> colours_; // of a block key and a block of these lengths
    std::size_t coloursKeyLength_ = 0;
    std::size_t coloursLength_ = 0;
    std::int64_t nextNumber_ = 1;
    bool ended_ = false;
};

} // namespace kalvero
