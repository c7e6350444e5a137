/*
 * Names the input, then the output, then runs the blocks; RunBlocks gets neither path, so the
 * codec carries them between calls.
 */
#include "CodecRun.h"

namespace kalvero::testing {

RunOutcome CodeFile(BlockFileCodec& codec, const std::string& input, const std::string& output,
                    Direction direction, const ByteString& password, CodecObserver& observer,
                    unsigned threads) {
    codec.OpenInput(input);
    codec.CreateOutput(output);
    return codec.RunBlocks(direction, password, observer, threads);
}

} // namespace kalvero::testing
