// What a run tells its front end while it codes: progress, colour phases, the last block, and a
// turn for the front end's events. (A hidden name the output takes is told to the output rules'
// HiddenNameListener instead.)
#pragma once

#include "ByteString.h"
#include "Colour.h"

namespace kalvero {

class CodecObserver {
  public:
    virtual ~CodecObserver() = default;

    // Percentage of the input read so far, 0..100; once per block and once for the final read.
    virtual void ShowProgress(int percent) = 0;
    // The progress bar's fore colour: black from the codec, the phase colours from the keystream.
    virtual void ShowForeColor(const Colour& colour) = 0;
    // The plain and the coded form of the block just coded, in both directions in this order.
    virtual void ShowBlock(const ByteString& sourceText, const ByteString& codedText) = 0;
    // Lets the user interface handle what is pending; once after every block.
    virtual void ProcessEvents() = 0;
};

} // namespace kalvero
