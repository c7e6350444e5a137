// Runs the real kalvero-cli: with files or pipes on its standard streams and no controlling
// terminal, or on a pseudo-terminal that a script answers.
#pragma once

#include "ByteString.h"

#include <chrono>
#include <optional>
#include <string>
#include <sys/types.h>
#include <vector>

namespace kalvero::testing {

struct CliOptions {
    std::optional<std::string> stdinPath;             // else /dev/null, unless stdinPipe is given
    std::optional<ByteString> stdinPipe;              // fed through a pipe, so its size is unknown
    std::optional<std::string> stdoutPath;            // else captured
    std::optional<std::string> passwordOnDescriptor5; // a pipe holding this text
    // The largest file the program may write (RLIMIT_FSIZE): a disk that fills up part way.
    std::optional<std::size_t> fileSizeLimit;
};

struct CliResult {
    int exitCode = -1; // -1 when a signal ended it
    int signal = 0;
    ByteString out; // standard output, when captured
    std::string err;
};

// A kalvero-cli that runs until Wait().
class CliProcess {
  public:
    CliProcess(const std::vector<std::string>& arguments, const CliOptions& options);
    ~CliProcess();
    CliProcess(const CliProcess&) = delete;
    CliProcess& operator=(const CliProcess&) = delete;

    pid_t Pid() const { return pid_; }
    CliResult Wait();

  private:
    pid_t pid_ = -1;
    int outFile_ = -1;
    int errFile_ = -1;
    bool waited_ = false;
};

CliResult RunCli(const std::vector<std::string>& arguments, const CliOptions& options = {});

// One exchange on the terminal: wait until the screen shows `waitFor`, then, after `pause`,
// type `send` (or send `signal`).
struct TerminalStep {
    std::string waitFor;
    std::string send;
    std::chrono::milliseconds pause{0};
    int signal = 0; // sent to the program instead of typing `send`
};

struct TerminalResult {
    int exitCode = -1;
    int signal = 0;
    std::string screen;     // everything the program wrote to the terminal
    bool echoAtEnd = false; // whether the terminal echoes typing once the program has ended
};

// The pseudo-terminal's width and the TERM the program sees (none: unset).
struct TerminalShape {
    unsigned short columns = 80;
    std::optional<std::string> term = "xterm";
};

// Runs kalvero-cli with a pseudo-terminal as its controlling terminal and standard streams
// (standard output goes to `stdoutPath` when given).
TerminalResult RunOnTerminal(const std::vector<std::string>& arguments,
                             const std::vector<TerminalStep>& steps,
                             const std::optional<std::string>& stdoutPath = std::nullopt,
                             const TerminalShape& shape = {});

} // namespace kalvero::testing
