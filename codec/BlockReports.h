// The reports of a run, given on the calling thread block by block exactly as one thread gives
// them: the progress, the keystream's colours and the last block's two texts.
#pragma once

#include "BlockBatch.h"
#include "BlockCoding.h"
#include "ByteString.h"
#include "CodecObserver.h"
#include "Colour.h"

#include <cstddef>
#include <cstdint>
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

class BlockReports {
  public:
    // `observer` and `tally` must outlive the reports.
    BlockReports(CodecObserver& observer, Direction direction, std::size_t passwordLength,
                 RunTally& tally);

    // The reports of block i of the batch up to ShowBlock; its texts become the last block's.
    void Block(BlockBatch& batch, std::size_t i);
    // The read that found nothing more: an input of unknown size is now read in full.
    void InputEnded();
    void ProcessEvents() { observer_.ProcessEvents(); }

    const RunTally& Tally() const { return tally_; }

  private:
    CodecObserver& observer_;
    const Direction direction_;
    const std::size_t passwordLength_;
    RunTally& tally_;
    std::vector<Colour> colours_; // of a block key and a block of these lengths
    std::size_t coloursKeyLength_ = 0;
    std::size_t coloursLength_ = 0;
};

} // namespace kalvero
