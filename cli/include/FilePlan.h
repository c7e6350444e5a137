// What a kalvero-cli run codes, in order, before anything is coded: the two-name form is one
// step; "-o FOLDER INPUT..." and "--in-place FILE..." (with -r also over folders) are the
// files named and found below the folders named, each once.
#pragma once

#include "CommandLine.h"
#include "SeveralFilesPlan.h"

namespace kalvero {

// The steps for `line`. Throws UsageError for an output folder that is not there or no
// folder, or that lies inside an input tree; one that cannot be looked at fails the run as a
// file would.
FilePlan PlanFiles(const CommandLine& line, const PlanNote& note);

} // namespace kalvero
