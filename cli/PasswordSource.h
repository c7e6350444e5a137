// The password of a kalvero-cli run: the first line of a file or an open descriptor, or typed
// on the terminal with the echo off.
#pragma once

#include "CommandLine.h"
#include "SignalCleanup.h"

#include <stdexcept>
#include <string>

namespace kalvero {

// A password that could not be had or was refused; what() is a German message.
class PasswordRefused : public std::runtime_error {
  public:
    using std::runtime_error::runtime_error;
};

// The password as UTF-8 text: the first line of --password-file or --password-fd without its
// line ending ("\n" or "\r\n"), spaces and all; else typed on the terminal (twice when
// encoding). Throws PasswordRefused (no terminal, a mismatch, a line too long) or FileError.
std::string ObtainPassword(const CommandLine& line, SignalCleanup& cleanup);

// For rekey, the new password alike: from --new-password-file or --new-password-fd, else typed
// on the terminal twice. ObtainPassword then gives the old one, typed once.
std::string ObtainNewPassword(const CommandLine& line, SignalCleanup& cleanup);

} // namespace kalvero
