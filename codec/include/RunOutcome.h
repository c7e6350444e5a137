// How a run that did not fail with a file error ended.
#pragma once

namespace kalvero {

// Complete: every byte read was written. Incomplete: a write accepted fewer bytes than it was
// given (a full disk); the output is shorter than the input and must not pass for a success.
enum class RunOutcome { Complete, Incomplete };

} // namespace kalvero
