// The last stage of a run: writes the coded batches in order, with as few system calls as the
// output allows, and has their blocks reported as one thread reports them.
#pragma once

#include "BlockBatch.h"
#include "BlockReports.h"
#include "ByteFile.h"
#include "FileError.h"
#include "Output.h"
#include "RunError.h"

#include <cstddef>
#include <cstdint>
#include <functional>
#include <optional>

namespace kalvero {

class BatchWriter {
  public:
    // Everything given must outlive the writer. `checkInput` throws FileError(Changed) when a
    // regular input is no longer the file it was at opening or was not read to its length.
    // An output not written directly is flushed to the disk before it is kept: its bytes start
    // on their way there in pieces of WriteBackPiece as they are written, so that the flush
    // waits only for the last ones.
    BatchWriter(Output& output, BlockReports& reports, RunError& error,
                std::function<void()> checkInput);

    // Writes the batch after the last one written and reports its blocks. A failed or short
    // write fails the run at its block, after that block's reports.
    void Write(BlockBatch& batch);
    // Nothing more is to be written: the batch where the input ended is written, or the run has
    // failed at the next block.
    bool Done() const { return ended_ || error_.StopsBy(nextNumber_); }

    // A few megabytes: the disk gets large writes and the run few calls, whatever the batch
    // size, while the flush at the end still finds little left to write.
    static constexpr std::int64_t WriteBackPiece = std::int64_t{8} << 20;

  private:
    struct Written {
        std::size_t whole = 0; // blocks the output accepted in full, from the first
        std::size_t bytes = 0; // all the bytes it accepted
        // When whole < Count(): the error that stopped the write at block `whole`, or none for
        // a short write (a medium that filled up after part of that block).
        std::optional<FileError> failure;
    };
    // Writes the batch's results in order. Judges the block where a write stops as a write of
    // that block alone would: a full medium after some of its bytes is a short write, a full
    // medium before any of them or any other failure is a file error.
    Written WriteResults(const BlockBatch& batch);
    void CheckInput();
    // Starts the write-back of the bytes written since it last started.
    void StartWriteBack();

    ByteFile& output_;
    const bool flushedAtEnd_;
    std::int64_t bytesWritten_ = 0;
    std::int64_t writeBackStarted_ = 0; // the bytes before it are on their way to the disk
    BlockReports& reports_;
    RunError& error_;
    const std::function<void()> checkInput_;
    std::int64_t nextNumber_ = 1;
    bool ended_ = false;
};

} // namespace kalvero
