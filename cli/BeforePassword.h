// What a kalvero-cli run settles before the password is asked, so that no one types a password
// for a run that cannot be made: the inputs there and readable, the input as its own output,
// an existing output's replacement, and the files the run reads its passwords from.
#pragma once

#include "CommandLine.h"
#include "FilePlan.h"
#include "Overwrite.h"
#include "Tally.h"

#include <optional>
#include <string>
#include <vector>

namespace kalvero {

// Whether the input of the two-name form is there and can be read (a regular file is opened
// for it and closed again; a FIFO or a device only looked at, as opening one has effects of its
// own); the run then opens it by its name. Throws FileError.
void CheckNamedInput(const std::string& input);

// For each step of a run over several files, whether its file may be coded and how its output
// is settled: nullopt for a folder, and for a file refused already (said, and counted in
// `tally`: failed, or skipped when its output is kept as the answer asked or when it is a file
// this run reads a password from, which is never coded by it).
std::vector<std::optional<Overwrite>> SettleSteps(const CommandLine& line, const FilePlan& plan,
                                                  Tally& tally);

} // namespace kalvero
