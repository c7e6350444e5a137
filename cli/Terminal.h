// The controlling terminal (/dev/tty): questions and hidden password entry, apart from the
// standard streams, which may carry the data.
#pragma once

#include "SignalCleanup.h"

#include <optional>
#include <string>

namespace kalvero {

// Writes all of `text` to a terminal, retrying interrupted writes; gives up quietly when the
// terminal takes no more (false), since what is shown there is a courtesy.
bool WriteAllOrGiveUp(int descriptor, const std::string& text);

class Terminal {
  public:
    // nullopt when the process has no controlling terminal.
    static std::optional<Terminal> Open();
    ~Terminal();
    Terminal(Terminal&& other) noexcept;
    Terminal& operator=(Terminal&&) = delete;
    Terminal(const Terminal&) = delete;
    Terminal& operator=(const Terminal&) = delete;

    // Shows `prompt` and reads one line with the echo off; `cleanup` restores the echo if a
    // signal ends the program meanwhile. nullopt at the end of input.
    std::optional<std::string> ReadHidden(const std::string& prompt, SignalCleanup& cleanup);
    // Shows `question` and reads one line as typed; nullopt at the end of input.
    std::optional<std::string> Ask(const std::string& question);

  private:
    explicit Terminal(int descriptor) : descriptor_(descriptor) {}
    void Show(const std::string& text);
    std::optional<std::string> ReadLine();

    int descriptor_;
};

} // namespace kalvero
