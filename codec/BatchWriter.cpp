#include "BatchWriter.h"

#include "BlockFileCodec.h"
#include "SecretMemory.h"

#include <utility>

namespace kalvero {

namespace {

std::size_t DigitCount(std::int64_t number) {
    std::size_t digits = 1;
    while (number >= 10) {
        number /= 10;
        ++digits;
    }
    return digits;
}

} // namespace

RunTally::~RunTally() {
    Wipe(sourceText);
    Wipe(codedText);
}

BatchWriter::BatchWriter(ByteFile& output, bool flushedAtEnd, CodecObserver& observer,
                         Direction direction, std::size_t passwordLength, RunTally& tally,
                         RunError& error, std::function<void()> checkInput)
    : output_(output), flushedAtEnd_(flushedAtEnd), observer_(observer), direction_(direction),
      passwordLength_(passwordLength), tally_(tally), error_(error),
      checkInput_(std::move(checkInput)) {}

void BatchWriter::Write(BlockBatch& batch) {
    // Written before it is reported, so that a failure part way shows at its block.
    const BlockBatch::Written written = batch.Write(output_);
    if (flushedAtEnd_ && written.bytes > 0) {
        output_.StartWriteBack(bytesWritten_, static_cast<std::int64_t>(written.bytes));
    }
    bytesWritten_ += static_cast<std::int64_t>(written.bytes);
    for (std::size_t i = 0; i < written.whole; ++i) {
        Report(batch, i);
        observer_.ProcessEvents();
    }
    nextNumber_ = batch.FirstNumber() + static_cast<std::int64_t>(written.whole);
    if (written.whole < batch.Count()) {
        Report(batch, written.whole);
        if (written.failure) {
            error_.Fail(nextNumber_, *written.failure);
            return;
        }
        observer_.ProcessEvents();
        error_.CutShort(nextNumber_);
        return;
    }
    if (tally_.fileSize >= 0 && tally_.runningTotal > tally_.fileSize) {
        CheckInput(); // grown: no need to read to its new end
    }
    if (!batch.InputEnded() || Done()) {
        return;
    }
    // The read that found nothing more; an input of unknown size is now read in full.
    observer_.ShowProgress(
        tally_.fileSize < 0 ? 100 : ProgressPercent(tally_.runningTotal, tally_.fileSize));
    observer_.ProcessEvents();
    // After the last read, before the output is kept: batches are read in order and this one was
    // read last, so no read-ahead is left behind the check.
    CheckInput();
    ended_ = true;
}

void BatchWriter::Report(BlockBatch& batch, std::size_t i) {
    const std::size_t n = batch.Text(i).size();
    tally_.runningTotal += static_cast<std::int64_t>(n);
    observer_.ShowProgress(ProgressPercent(tally_.runningTotal, tally_.fileSize));
    const std::int64_t number = batch.FirstNumber() + static_cast<std::int64_t>(i);
    const std::size_t keyLength = passwordLength_ + DigitCount(number);
    if (keyLength != coloursKeyLength_ || n != coloursLength_) {
        colours_ = BlockColours(direction_, keyLength, n); // the same for most blocks of a run
        coloursKeyLength_ = keyLength;
        coloursLength_ = n;
    }
    for (const Colour& colour : colours_) {
        observer_.ShowForeColor(colour);
    }
    const bool encode = direction_ == Direction::Encode;
    std::swap(encode ? tally_.sourceText : tally_.codedText, batch.Text(i));
    std::swap(encode ? tally_.codedText : tally_.sourceText, batch.Result(i));
    observer_.ShowBlock(tally_.sourceText, tally_.codedText);
}

void BatchWriter::CheckInput() {
    try {
        checkInput_();
    } catch (const FileError& error) {
        error_.Fail(nextNumber_, error);
    }
}

} // namespace kalvero
