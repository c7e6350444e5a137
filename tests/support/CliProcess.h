// The real kalvero-cli as a child process. Its standard streams are files, pipes or a pseudo
// terminal; it may get a password on descriptor 5, limits, ignored signals, closed streams, run
// as an unprivileged user in a folder of its own, and be watched while it reads, stopped,
// continued or signalled at a chosen moment.
#pragma once

#include "ByteString.h"

#include <chrono>
#include <cstdint>
#include <fcntl.h>
#include <optional>
#include <string>
#include <sys/resource.h>
#include <sys/types.h>
#include <utility>
#include <vector>

namespace kalvero::testing {

// The pseudo terminal of RunOnTerminal: its width and the TERM the program sees (none: unset).
struct TerminalShape {
    unsigned short columns = 80;
    std::optional<std::string> term = "xterm";
};

struct CliSetup {
    std::optional<std::string> stdinPath;           // else /dev/null, unless stdinPipe is given
    std::optional<ByteString> stdinPipe;            // fed through a pipe, so its size is unknown
    std::string stdoutPath;                         // empty: captured in CliOutcome::out
    int stdoutFlags = O_WRONLY | O_CREAT | O_TRUNC; // as `>`; O_APPEND for `>>`, O_RDWR for `<>`
    // A terminal (a pseudo terminal's second end) that becomes the run's controlling terminal
    // and its standard output.
    std::optional<std::string> terminal;
    bool errorsOnTerminal = false; // standard error goes there too (and is not captured)
    TerminalShape terminalShape;   // for RunOnTerminal only
    std::optional<std::string> passwordOnDescriptor5; // a pipe holding this text
    std::vector<int> ignoredSignals;                  // ignored from the start, as nohup does
    std::vector<std::pair<int, rlim_t>> limits;       // setrlimit, soft and hard, e.g. RLIMIT_FSIZE
    bool asNobody = false; // run as user nobody (see WhyNobodyCannotRun())
    // Run as a user id that no other process has (nobody may have daemons, and other tests run
    // as nobody), so that a per-user limit counts this run alone. Same checks as asNobody.
    bool asLoneUser = false;
    std::vector<int> closedStreams; // standard descriptors closed, as `>&-` does
    // A run that takes longer is killed, so that a program that reads on forever fails the test
    // instead of filling the disk.
    std::chrono::seconds timeLimit{120};
    std::optional<std::string> workingFolder; // where a core file would go; else the test's
};

struct CliOutcome {
    int exitCode = -1; // -1 when a signal ended it
    int signal = 0;
    bool coreDumped = false; // the signal that ended it wrote a core file
    ByteString out;          // standard output, when captured
    std::string err;         // with a note at its end when the time limit ended the run
    std::string screen;      // on a terminal: everything the program wrote to it
    bool echoAtEnd = false;  // on a terminal: whether it echoes typing once the program ended
};

// A kalvero-cli that runs until Wait().
class CliProcess {
  public:
    CliProcess(const std::vector<std::string>& arguments, const CliSetup& setup = {});
    ~CliProcess(); // kills and reaps a child that is still running
    CliProcess(const CliProcess&) = delete;
    CliProcess& operator=(const CliProcess&) = delete;

    pid_t Pid() const { return pid_; }
    // How far the child has read `path`: the offset of its descriptor for that file, or nullopt
    // while it has none open (not yet, or no more).
    std::optional<std::int64_t> ReadPosition(const std::string& path) const;
    // Waits (up to ten seconds) until the child has read `path` to at least `offset` and stops
    // it there with SIGSTOP; gives how far it had read by then, or nullopt if it never got that
    // far while holding the file.
    std::optional<std::int64_t> StopAfterReading(const std::string& path, std::int64_t offset);
    void Continue();
    void Signal(int signal);
    CliOutcome Wait();

  private:
    pid_t pid_ = -1;
    std::chrono::steady_clock::time_point deadline_;
    int outFile_ = -1; // -1 when standard output is not captured
    int errFile_ = -1;
    bool reaped_ = false;
};

CliOutcome RunCli(const std::vector<std::string>& arguments, const CliSetup& setup = {});

// One exchange on the terminal: wait until the screen shows `waitFor`, then, after `pause`,
// type `send` (or send `signal`).
struct TerminalStep {
    std::string waitFor;
    std::string send;
    std::chrono::milliseconds pause{0};
    int signal = 0; // sent to the program instead of typing `send`
};

// Runs kalvero-cli with a pseudo terminal of `setup.terminalShape` as its controlling terminal
// and standard streams (standard output goes to `setup.stdoutPath` if one is named); the outcome's
// screen holds what it showed.
CliOutcome RunOnTerminal(const std::vector<std::string>& arguments,
                         const std::vector<TerminalStep>& steps, const CliSetup& setup = {});

bool Mentions(const std::string& text, const std::string& part);

// Runs as user nobody are possible: this process is root, setpriv exists and nobody may run
// kalvero-cli where it lies. Else the reason, for a skipped test; as a normal user permission
// bits bind already, so tests run unchanged without asNobody.
//
// A process of user nobody counts against that user's process limit, which another test sets:
// such tests run one at a time (CTest RESOURCE_LOCK nobody_user). Under CTest a run as nobody, as
// a lone user or with a per-user limit fails at once in a test without that lock.
std::optional<std::string> WhyNobodyCannotRun();
bool IsRoot();

} // namespace kalvero::testing
