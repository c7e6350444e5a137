// kalvero-cli check: whether a password fits each coded file, judged on the file's first block
// decoded in memory; nothing is written.
#pragma once

#include "CommandLine.h"

namespace kalvero {

// Says on standard output, per file, whether its start decoded under the password looks like a
// real file or like random bytes; with --candidates, which lines of the list fit it. ExitDone
// when every file looks right (has a fitting line), ExitFileError when one does not or cannot
// be read, ExitUsage when the password is refused. Every file is read before the password is
// asked.
int RunCheck(const CommandLine& line);

} // namespace kalvero
