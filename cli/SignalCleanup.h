// What kalvero-cli undoes when SIGINT, SIGTERM or SIGHUP ends it: the temporary output file is
// removed, the terminal's echo comes back, the progress line is cleared; then the process ends
// by that signal as it would have without a handler.
#pragma once

#include <string>
#include <termios.h>

namespace kalvero {

// Installs the handlers for its lifetime; only one may exist at a time. A handler can reach
// only static storage, so the registrations live there: the one piece of global state.
class SignalCleanup {
  public:
    SignalCleanup();
    ~SignalCleanup();
    SignalCleanup(const SignalCleanup&) = delete;
    SignalCleanup& operator=(const SignalCleanup&) = delete;

    void RegisterTemporaryFile(const std::string& path);
    void ForgetTemporaryFile();
    void RegisterTerminal(int descriptor, const termios& saved);
    void ForgetTerminal();
    void SetProgressLineShown(bool shown);
};

// Holds SIGINT, SIGTERM and SIGHUP back for its lifetime, so that a file and its registration
// come into being together; a signal that arrives meanwhile is handled when it ends.
class SignalsHeldBack {
  public:
    SignalsHeldBack();
    ~SignalsHeldBack();
    SignalsHeldBack(const SignalsHeldBack&) = delete;
    SignalsHeldBack& operator=(const SignalsHeldBack&) = delete;

  private:
    sigset_t previous_;
};

} // namespace kalvero
