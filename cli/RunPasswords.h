// The passwords of one kalvero-cli run as the bytes the codec takes, asked or read once and
// wiped when the run is over: the password, and for rekey the new one.
#pragma once

#include "ByteString.h"
#include "CommandLine.h"
#include "SignalCleanup.h"

namespace kalvero {

class RunPasswords {
  public:
    RunPasswords() = default;
    ~RunPasswords();
    RunPasswords(const RunPasswords&) = delete;
    RunPasswords& operator=(const RunPasswords&) = delete;

    // Asks or reads the run's passwords; false after saying why one was refused. An empty
    // password is said to be the built-in one, unless quiet.
    [[nodiscard]] bool Obtain(const CommandLine& line, SignalCleanup& cleanup);

    // The password each file is coded (rekey: decoded) under.
    const ByteString& Password() const { return password_; }
    // rekey: the password each file is encoded under anew; else nullptr.
    const ByteString* NewPassword() const { return rekey_ ? &newPassword_ : nullptr; }

  private:
    ByteString password_;
    ByteString newPassword_;
    bool rekey_ = false;
};

} // namespace kalvero
