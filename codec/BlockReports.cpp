/*
 * Turns each coded block into observer calls: progress first, then the colours, then the two
 * texts. The running total, the texts and the file size live in the caller's RunTally, so they
 * stay readable after the reports are gone.
 */
#include "BlockReports.h"

#include "DecimalDigits.h"
#include "ProgressPercent.h"
#include "SecretMemory.h"

#include <utility>

namespace kalvero {

RunTally::~RunTally() {
    Wipe(sourceText);
    Wipe(codedText);
}

BlockReports::BlockReports(CodecObserver& observer, Direction direction, std::size_t passwordLength,
                           RunTally& tally)
    : observer_(observer), direction_(direction), passwordLength_(passwordLength), tally_(tally) {}

void BlockReports::Block(BlockBatch& batch, std::size_t i) {
    const std::size_t n = batch.Text(i).size();
    tally_.runningTotal += static_cast<std::int64_t>(n);
    observer_.ShowProgress(ProgressPercent(tally_.runningTotal, tally_.fileSize));
    const auto number = static_cast<std::uint64_t>(batch.FirstNumber()) + i;
    const std::size_t keyLength = passwordLength_ + DecimalDigitCount(number);
    // The key grows with the block number: an 8-byte password gives 9 bytes for block 9 and 10 for
    // block 10, so the colours are made anew there.
    if (keyLength != coloursKeyLength_ || n != coloursLength_) {
        colours_ = BlockColours(direction_, keyLength, n); // the same for most blocks of a run
        coloursKeyLength_ = keyLength;
        coloursLength_ = n;
    }
    for (const Colour& colour : colours_) {
        observer_.ShowForeColor(colour);
    }
    const bool encode = direction_ == Direction::Encode;
    // Swapping avoids a copy but leaves the previous block's texts in the batch, so a block can be
    // reported just once.
    std::swap(encode ? tally_.sourceText : tally_.codedText, batch.Text(i));
    std::swap(encode ? tally_.codedText : tally_.sourceText, batch.Result(i));
    observer_.ShowBlock(tally_.sourceText, tally_.codedText);
}

void BlockReports::InputEnded() {
    observer_.ShowProgress(
        tally_.fileSize < 0 ? 100 : ProgressPercent(tally_.runningTotal, tally_.fileSize));
    observer_.ProcessEvents();
}

} // namespace kalvero
