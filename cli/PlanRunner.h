// kalvero-cli's one way of coding a plan: the password asked once, each mirror folder made,
// each output's overwrite question asked, each file coded through the codec; over several
// files a failing one does not stop the others and a summary closes the run.
#pragma once

#include "CommandLine.h"
#include "FilePlan.h"

namespace kalvero {

// ExitDone; ExitFileError if a file failed, came out incomplete or was not overwritten (in
// every form, whether the answer was no or there was no one to ask); ExitUsage if the password
// is refused, and in the two-name form also a terminal or the input itself as the output.
// Throws ReaderGone when standard output's reader has gone away.
int RunPlan(const CommandLine& line, const FilePlan& plan);

// Standard output's reader has stopped reading (`head`, a closed pager): the run is over, its
// clean-up done on the way out, and nothing more is to be said.
struct ReaderGone {};

} // namespace kalvero
