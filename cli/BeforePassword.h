// What a kalvero-cli run settles before the password is asked, so that no one types a password
// for a run that cannot be made: the inputs there and readable, the input as its own output,
// an output's place and its replacement, and the files the run reads its passwords from.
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

// What was settled for the steps of a run over several files before the password.
struct SettledSteps {
    // Per step, how its file's output is settled: nullopt for a folder, and for a file refused
    // already (said, and counted: failed, or skipped when its output is kept as the answer
    // asked or when it is a file this run reads a password from, which is never coded by it).
    std::vector<std::optional<Overwrite>> outputs;
    // Per step, a folder whose mirror cannot be made, or one below it: the folder said and
    // counted as failed, and each file below it counted as the walk counts one it cannot reach.
    std::vector<char> foldersRefused;
};

SettledSteps SettleSteps(const CommandLine& line, const FilePlan& plan, Tally& tally);

} // namespace kalvero
