#include "RunPasswords.h"

#include "Messages.h"
#include "PasswordEncoding.h"
#include "PasswordSource.h"
#include "SecretMemory.h"

#include <optional>
#include <string>

namespace kalvero {

namespace {

// The password (with `fresh`, rekey's new one) as its Windows-1252 bytes; nullopt after saying
// why it was refused.
std::optional<LockedBytes> ObtainBytes(const CommandLine& line, SignalCleanup& cleanup,
                                       bool fresh) {
    try {
        std::string password =
            fresh ? ObtainNewPassword(line, cleanup) : ObtainPassword(line, cleanup);
        const WipedAtExit wiped(password);
        if (password.empty() && !line.quiet) {
            // The file is then as good as open to anyone who knows the program.
            const char* which = !line.rekey ? "Das" : fresh ? "Das neue" : "Das alte";
            Say(std::string(which) +
                " Passwort ist leer; es wird das eingebaute Standardpasswort verwendet.");
        }
        ByteString bytes = PasswordBytes(password);
        const WipedAtExit wipedBytes(bytes);
        return LockedBytes(bytes.begin(), bytes.end());
    } catch (const PasswordRefused& error) {
        Say(error.what());
    } catch (const PasswordError& error) {
        Say(error.what());
    }
    return std::nullopt;
}

} // namespace

bool RunPasswords::Obtain(const CommandLine& line, SignalCleanup& cleanup) {
    std::optional<LockedBytes> password = ObtainBytes(line, cleanup, false);
    if (!password) {
        return false;
    }
    password_ = std::move(*password);
    if (line.rekey) {
        std::optional<LockedBytes> newPassword = ObtainBytes(line, cleanup, true);
        if (!newPassword) {
            return false;
        }
        newPassword_ = std::move(*newPassword);
        rekey_ = true;
    }
    return true;
}

} // namespace kalvero
