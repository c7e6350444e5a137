// The reports a run gives its observer, worked out from the reference keystream, and where they
// stop when the run fails; in the lines of RecordingObserver.
#pragma once

#include "BlockCoding.h"
#include "ByteString.h"

#include <cstddef>
#include <string>
#include <vector>

namespace kalvero::testing {

// The reports of one fault-free run over a file of `size` bytes: per block the progress, the
// colours, the block and one event pass; then the final read of 0 bytes with its own progress
// and event pass.
std::vector<std::string> ExpectedReports(Direction direction, const ByteString& password,
                                         std::size_t size);

// Where the reports of a run that fails stop: before the failing block's reports when its read
// fails, after its ShowBlock when its write fails, after its event pass when its write is short;
// a failure outside the blocks stops none of them.
enum class Stop { BeforeBlock, AfterShowBlock, AfterBlock, AfterAll };

// The reports of a fault-free run cut where a run that stops at block `block` (from 1) stops.
std::vector<std::string> ReportsUntil(const std::vector<std::string>& all, Stop stop,
                                      std::size_t block);

} // namespace kalvero::testing
