// The passwords of one kalvero-cli run as the bytes the codec takes, asked or read once, held
// in locked pages while the run goes on and wiped when it is over: the password, and for rekey
// the new one.
#pragma once

#include "CommandLine.h"
#include "SecretMemory.h"
#include "SignalCleanup.h"

#include <cstdint>
#include <span>

namespace kalvero {

class RunPasswords {
  public:
    RunPasswords() = default;
    RunPasswords(const RunPasswords&) = delete;
    RunPasswords& operator=(const RunPasswords&) = delete;

    // Asks or reads the run's passwords; false after saying why one was refused. An empty
    // password is said to be the built-in one, unless quiet.
    [[nodiscard]] bool Obtain(const CommandLine& line, SignalCleanup& cleanup);

    // The password each file is coded (rekey: decoded) under.
    std::span<const std::uint8_t> Password() const { return password_; }
    // rekey: the password each file is encoded under anew; else nullptr.
    const LockedBytes* NewPassword() const { return rekey_ ? &newPassword_ : nullptr; }

  private:
    LockedBytes password_;
    LockedBytes newPassword_;
    bool rekey_ = false;
};

} // namespace kalvero
