// What most tests of the whole command line start from: a scratch folder with a password file in
// it, and the arguments of the usual runs that read the password from there.
#pragma once

#include "TestFiles.h"

#include <string>
#include <vector>

namespace kalvero::testing {

class CliWorkspace {
  public:
    CliWorkspace(); // writes the password "geheim" to passwordPath

    // `command --password-file <passwordPath> rest…`
    std::vector<std::string> PasswordArgs(const char* command,
                                          const std::vector<std::string>& rest) const;
    // The quiet two-name run: `command [-f] -q --password-file <passwordPath> in out`.
    std::vector<std::string> QuietArgs(const char* command, const std::string& in,
                                       const std::string& out, bool force) const;

    ScratchFolder folder;
    const std::string passwordPath = folder.File("pw");
};

} // namespace kalvero::testing
