// One run of a codec from a named input file to a named output, as most codec tests begin one.
#pragma once

#include "BlockFileCodec.h"

#include <string>

namespace kalvero::testing {

// Opens `input`, creates `output` (to replace what is there at the end) and runs the blocks on
// `codec`, which may be made over a file system of the test's own.
[[nodiscard]] RunOutcome CodeFile(BlockFileCodec& codec, const std::string& input,
                                  const std::string& output, Direction direction,
                                  const ByteString& password, CodecObserver& observer,
                                  unsigned threads = DefaultThreads);

} // namespace kalvero::testing
