#include "BatchWriter.h"

#include <array>
#include <span>
#include <utility>

namespace kalvero {

BatchWriter::BatchWriter(Output& output, BlockReports& reports, RunError& error,
                         std::function<void()> checkInput)
    : output_(output.File()), flushedAtEnd_(!output.WrittenDirectly()), reports_(reports),
      error_(error), checkInput_(std::move(checkInput)) {}

void BatchWriter::Write(BlockBatch& batch) {
    // Written before it is reported, so that a failure part way shows at its block.
    const Written written = WriteResults(batch);
    bytesWritten_ += static_cast<std::int64_t>(written.bytes);
    if (bytesWritten_ - writeBackStarted_ >= WriteBackPiece) {
        StartWriteBack();
    }
    for (std::size_t i = 0; i < written.whole; ++i) {
        reports_.Block(batch, i);
        reports_.ProcessEvents();
    }
    nextNumber_ = batch.FirstNumber() + static_cast<std::int64_t>(written.whole);
    if (written.whole < batch.Count()) {
        reports_.Block(batch, written.whole);
        if (written.failure) {
            error_.Fail(nextNumber_, *written.failure);
            return;
        }
        reports_.ProcessEvents();
        error_.CutShort(nextNumber_);
        return;
    }
    const RunTally& tally = reports_.Tally();
    if (tally.fileSize >= 0 && tally.runningTotal > tally.fileSize) {
        CheckInput(); // grown: no need to read to its new end
    }
    if (!batch.InputEnded() || Done()) {
        return;
    }
    StartWriteBack(); // the rest, on its way while the input is checked
    reports_.InputEnded();
    // After the last read, before the output is kept: batches are read in order and this one was
    // read last, so no read-ahead is left behind the check.
    CheckInput();
    ended_ = true;
}

BatchWriter::Written BatchWriter::WriteResults(const BlockBatch& batch) {
    const std::size_t count = batch.Count();
    std::array<iovec, BlockBatch::MaxBlocks> pieces{};
    for (std::size_t i = 0; i < count; ++i) {
        const ByteString& result = batch.Result(i);
        pieces[i] = iovec{const_cast<std::uint8_t*>(result.data()), result.size()};
    }
    Written written;
    while (written.whole < count) {
        const std::span<iovec> rest =
            std::span(pieces).subspan(written.whole, count - written.whole);
        std::size_t n = 0;
        try {
            n = output_.WriteSome(rest);
        } catch (const FileError& error) {
            const bool partOfBlockTaken = rest.front().iov_len < batch.Result(written.whole).size();
            if (!(partOfBlockTaken && MeansMediumFull(error.ErrorCode()))) {
                written.failure = error;
            }
            return written;
        }
        if (n == 0) {
            return written; // the output takes nothing more: a short write
        }
        written.whole += AdvancePieces(rest, n);
        written.bytes += n;
    }
    return written;
}

void BatchWriter::StartWriteBack() {
    if (flushedAtEnd_ && bytesWritten_ > writeBackStarted_) {
        output_.StartWriteBack(writeBackStarted_, bytesWritten_ - writeBackStarted_);
    }
    writeBackStarted_ = bytesWritten_;
}

void BatchWriter::CheckInput() {
    try {
        checkInput_();
    } catch (const FileError& error) {
        error_.Fail(nextNumber_, error);
    }
}

} // namespace kalvero
