// Whether an output of kalvero-cli may be written where something stands already: with -f, in
// place, or after yes on the terminal.
#pragma once

#include "CommandLine.h"
#include "FilePlan.h"
#include "ProgressLine.h"

namespace kalvero {

// Free: nothing stands there that writing would destroy (the run then refuses to replace what
// appears meanwhile). Allowed: it may be replaced. Declined: the answer was no. NoOneToAsk:
// there is no terminal for the question.
enum class Overwrite { Free, Allowed, Declined, NoOneToAsk };

// Whether the output of `step` may be written, the sentence for a refusal said. In place, the
// file itself is to be replaced: no question. `progress`, if given, is cleared before the
// question and leaves the time of waiting for the answer out.
Overwrite Settle(const CommandLine& line, const PlannedStep& step, ProgressLine* progress);

inline bool MayWrite(Overwrite overwrite) {
    return overwrite == Overwrite::Free || overwrite == Overwrite::Allowed;
}

} // namespace kalvero
