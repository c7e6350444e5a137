/*
 * Builds argument lists that both name the one password file the constructor writes, so a
 * workspace must outlive the runs that use them.
 */
#include "CliWorkspace.h"

#include "ByteString.h"

namespace kalvero::testing {

CliWorkspace::CliWorkspace() {
    // The path is ready here because folder is declared, and so initialised, before passwordPath.
    WriteBytes(passwordPath, ToByteString("geheim\n"));
}

std::vector<std::string> CliWorkspace::PasswordArgs(const char* command,
                                                    const std::vector<std::string>& rest) const {
    std::vector<std::string> arguments = {command, "--password-file", passwordPath};
    arguments.insert(arguments.end(), rest.begin(), rest.end());
    return arguments;
}

std::vector<std::string> CliWorkspace::QuietArgs(const char* command, const std::string& in,
                                                 const std::string& out, bool force) const {
    std::vector<std::string> arguments = {command, "-q", "--password-file", passwordPath, in, out};
    if (force) {
        // Goes in at index 1, since the command has to stay first: command, -f, -q and so on.
        arguments.insert(arguments.begin() + 1, "-f");
    }
    return arguments;
}

} // namespace kalvero::testing
