// What kalvero-cli looks at in an output's name before anything is coded: the input itself
// named as the output, and a terminal the decoded text would run into.
#pragma once

#include "CommandLine.h"
#include "FilePlan.h"

#include <string>

namespace kalvero {

// Whether the output of `step` is its input, by the files themselves (a second name, a hard
// link): replacing it is what --in-place is for, and a slip of the hand elsewhere.
bool IsItsOwnInput(const CommandLine& line, const PlannedStep& step);

// The sentence that refuses such a step.
std::string OwnInputText(const PlannedStep& step);

// Whether `output` ("-": standard output) is the terminal standard error shows, where a
// progress line would run into the decoded text.
bool OnTheScreen(const std::string& output);

} // namespace kalvero
