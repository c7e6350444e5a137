// The controlling terminal (/dev/tty): questions and hidden password entry, apart from the
// standard streams, which may carry the data.
#pragma once

#include "FileDescriptor.h"
#include "SignalCleanup.h"

#include <cstddef>
#include <optional>
#include <string>
#include <utility>

namespace kalvero {

// Writes all of `text` to a terminal, retrying interrupted writes; gives up quietly when the
// terminal takes no more (false), since what is shown there is a courtesy.
bool WriteAllOrGiveUp(int descriptor, const std::string& text);

// "j", "ja", "y", "yes" in any case (spaces around them aside): true; empty, "n", "nein",
// "no": false; anything else: nullopt.
std::optional<bool> YesOrNo(const std::string& answer);

class Terminal {
  public:
    // nullopt when the process has no controlling terminal.
    static std::optional<Terminal> Open();
    Terminal(Terminal&& other) noexcept = default;
    Terminal& operator=(Terminal&&) = delete;
    Terminal(const Terminal&) = delete;
    Terminal& operator=(const Terminal&) = delete;

    // Shows `prompt` and reads one line with the echo off, taken character by character so
    // that no line length of the terminal cuts it; the erase and kill characters work as
    // usual. A line longer than `longest` bytes is read to its end but comes back cut to
    // longest + 1 bytes, so the caller can refuse it. `cleanup` restores the terminal if a
    // signal ends the program meanwhile. nullopt at the end of input.
    std::optional<std::string> ReadHidden(const std::string& prompt, std::size_t longest,
                                          SignalCleanup& cleanup);
    // Shows `question` until the answer is yes or no (see YesOrNo); the end of input is no.
    bool AskYesOrNo(const std::string& question);

  private:
    explicit Terminal(FileDescriptor descriptor) : terminal_(std::move(descriptor)) {}
    void Show(const std::string& text);
    std::optional<std::string> ReadLine();
    std::optional<std::string> ReadCharacters(std::size_t longest, const termios& settings);

    FileDescriptor terminal_;
};

} // namespace kalvero
