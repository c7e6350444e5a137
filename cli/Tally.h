// What a kalvero-cli run over several files has done so far, and what it says and gives back at
// its end.
#pragma once

#include "CommandLine.h"

#include <string>

namespace kalvero {

struct Tally {
    int done = 0;
    int skipped = 0;
    int failed = 0;
    bool notOverwritten = false; // an output kept, skipped as the answer asked: no success

    // "3 Dateien verschlüsselt, 1 übersprungen, 2 gescheitert."
    std::string Summary(const CommandLine& line) const;
    // ExitFileError when a file failed or an output was not overwritten, else ExitDone.
    int Status() const;
};

} // namespace kalvero
