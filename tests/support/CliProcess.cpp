/*
 * Runs kalvero-cli as a child process and gathers how it ended and what it wrote. CliProcess puts
 * its streams on files, pipes or a given terminal and lets a test stop or signal it before Wait
 * collects the outcome; RunOnTerminal instead plays a list of steps on a new pseudo-terminal. Both
 * check the lock and build the command line before forking, then set folder, ignored signals and
 * limits in the child before exec. Failures in the child show as exit codes: 125 for a limit, 126
 * for the folder or a stream, 127 for exec.
 */
#include "CliProcess.h"

#include <algorithm>
#include <cerrno>
#include <csignal>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <poll.h>
#include <pty.h>
#include <stdexcept>
#include <string_view>
#include <sys/wait.h>
#include <termios.h>
#include <thread>
#include <unistd.h>

#ifndef KALVERO_CLI_PATH
#error "KALVERO_CLI_PATH must name the kalvero-cli executable"
#endif

namespace kalvero::testing {

namespace {

// An absolute path, because execv does not search PATH.
constexpr const char* setprivPath = "/usr/bin/setpriv";

// A user and group id far above any that Debian hands out, one for each test process (whose
// process id no other live process has), with no process of its own.
std::string LoneUserId() {
    // Process id 1234 gives 2000001234. Linux process ids stay below 2^22, so the sum also fits a
    // signed 32-bit number.
    return std::to_string(2'000'000'000u + static_cast<unsigned>(::getpid()));
}

// The kernel counts these three over all processes of a user, so tests running at the same time
// under one user would use up each other's allowance.
bool SetsAPerUserLimit(const CliSetup& setup) {
    return std::any_of(setup.limits.begin(), setup.limits.end(), [](const auto& limit) {
        return limit.first == RLIMIT_NPROC || limit.first == RLIMIT_SIGPENDING ||
               limit.first == RLIMIT_MSGQUEUE;
    });
}

// CTest says through the environment whether a test holds the lock; run by hand it says nothing.
void CheckTheLockIsHeld(const CliSetup& setup) {
    const char* const lock = std::getenv("KALVERO_NOBODY_USER_LOCK");
    // An unset variable passes. Any value but "held" throws, though only for a setup that needs
    // the lock.
    if (lock != nullptr && std::string_view(lock) != "held" &&
        (setup.asNobody || setup.asLoneUser || SetsAPerUserLimit(setup))) {
        throw std::logic_error("this test runs kalvero-cli as nobody, as a lone user or under a "
                               "per-user limit: list it among the tests with RESOURCE_LOCK "
                               "nobody_user in its CMakeLists.txt");
    }
}

// The command line, made before fork: the child calls only what is safe after it.
class Words {
  public:
    // argv_ holds pointers into the strings of words_, so it is filled only once words_ is
    // complete: a later push_back could move the strings. A copied Words would still point into
    // the original.
    Words(const std::vector<std::string>& arguments, const CliSetup& setup) {
        if (setup.asNobody) {
            // The "--" ends setpriv's own options; what follows is the program to run and its
            // arguments.
            words_ = {setprivPath, "--reuid=nobody", "--regid=nogroup", "--clear-groups", "--"};
        } else if (setup.asLoneUser) {
            const std::string id = LoneUserId();
            words_ = {setprivPath, "--reuid=" + id, "--regid=" + id, "--clear-groups", "--"};
        }
        words_.push_back(KALVERO_CLI_PATH);
        words_.insert(words_.end(), arguments.begin(), arguments.end());
        for (std::string& word : words_) {
            argv_.push_back(word.data());
        }
        argv_.push_back(nullptr);
    }

    [[noreturn]] void Exec() {
        ::execv(argv_[0], argv_.data());
        ::_exit(127);
    }

  private:
    std::vector<std::string> words_;
    std::vector<char*> argv_;
};

// The harness's own descriptors close at exec; only what is placed on a stream reaches the
// program.
int AnonymousFile() {
    // mkostemp writes the final name into this string, and the unlink below takes the name away
    // again, so the file vanishes with its last descriptor. Unlike a pipe, a file does not fill up
    // while nobody reads it, so the output can wait until the child has ended.
    std::string name = (std::filesystem::temp_directory_path() / "kalvero-cli-XXXXXX").string();
    const int descriptor = ::mkostemp(name.data(), O_CLOEXEC);
    if (descriptor < 0) {
        throw std::runtime_error("mkstemp failed");
    }
    ::unlink(name.c_str());
    return descriptor;
}

struct Pipe {
    int read = -1;
    int write = -1;

    void Open() {
        int ends[2];
        // Close-on-exec matters for the writing end above all: if the program inherited a copy, it
        // would never see the end of its own input.
        if (::pipe2(ends, O_CLOEXEC) != 0) {
            throw std::runtime_error("pipe failed");
        }
        read = ends[0];
        write = ends[1];
    }
    void CloseRead() { ::close(std::exchange(read, -1)); }
    void CloseWrite() { ::close(std::exchange(write, -1)); }
};

// In the child: `from` becomes descriptor `to` and stays open across exec.
void Place(int from, int to) {
    // dup2 onto the same number does nothing and would leave close-on-exec set, so the flag is
    // cleared by hand. A real duplicate starts with the flag clear.
    if (from == to) {
        ::fcntl(to, F_SETFD, 0);
    } else {
        ::dup2(from, to);
    }
}

std::string ReadAll(int descriptor) {
    // The child inherited this descriptor and shares its offset, which stands behind the last byte
    // written; hence the seek to the start before reading.
    std::string text;
    ::lseek(descriptor, 0, SEEK_SET);
    char buffer[65536];
    ssize_t n = 0;
    while ((n = ::read(descriptor, buffer, sizeof buffer)) > 0) {
        text.append(buffer, static_cast<std::size_t>(n));
    }
    return text;
}

void WriteAll(int descriptor, const void* data, std::size_t size) {
    const auto* bytes = static_cast<const char*>(data);
    while (size > 0) {
        const ssize_t n = ::write(descriptor, bytes, size);
        if (n < 0 && errno == EINTR) {
            continue;
        }
        // Errors such as EPIPE end the writing quietly; the caller is not told how much was
        // written.
        if (n <= 0) {
            return;
        }
        bytes += n;
        size -= static_cast<std::size_t>(n);
    }
}

// In the child, first: relative paths are taken from there.
void EnterWorkingFolder(const CliSetup& setup) {
    // _exit rather than exit, here and in the other child steps: the child must not run the test
    // process's exit handlers or flush its copied stdio buffers.
    if (setup.workingFolder && ::chdir(setup.workingFolder->c_str()) != 0) {
        ::_exit(126);
    }
}

// In the child, before its streams are placed.
void IgnoreSignalsAndLimit(const CliSetup& setup) {
    // An ignored signal stays ignored across exec, whereas a handler would be reset.
    for (const int signal : setup.ignoredSignals) {
        ::signal(signal, SIG_IGN);
    }
    for (const auto& [resource, value] : setup.limits) {
        // Soft and hard limit are set alike, so an unprivileged program cannot raise the soft one
        // again.
        const rlimit limit{value, value};
        if (::setrlimit(static_cast<__rlimit_resource_t>(resource), &limit) != 0) {
            ::_exit(125);
        }
    }
}

void Decode(int status, CliOutcome& outcome) {
    if (WIFEXITED(status)) {
        outcome.exitCode = WEXITSTATUS(status);
    } else if (WIFSIGNALED(status)) {
        outcome.signal = WTERMSIG(status);
        outcome.coreDumped = WCOREDUMP(status);
    }
}

} // namespace

// The time limit runs from here, so the time spent feeding standard input counts too. What may
// throw or allocate is done before the fork.
CliProcess::CliProcess(const std::vector<std::string>& arguments, const CliSetup& setup)
    : deadline_(std::chrono::steady_clock::now() + setup.timeLimit) {
    CheckTheLockIsHeld(setup);
    Words words(arguments, setup);
    // With a path or a terminal for standard output there is no file to read back, and Wait leaves
    // outcome.out empty.
    if (setup.stdoutPath.empty() && !setup.terminal) {
        outFile_ = AnonymousFile();
    }
    errFile_ = AnonymousFile();
    Pipe input;
    Pipe password;
    if (setup.stdinPipe) {
        input.Open();
    }
    if (setup.passwordOnDescriptor5) {
        password.Open();
        // Nobody reads yet, so the password must fit into the pipe's buffer or this write would
        // block. The closed writing end then gives the reader an end of file after the last byte.
        WriteAll(password.write, setup.passwordOnDescriptor5->data(),
                 setup.passwordOnDescriptor5->size());
        password.CloseWrite();
    }
    const char* const inPath = setup.stdinPath ? setup.stdinPath->c_str() : "/dev/null";
    pid_ = ::fork();
    if (pid_ < 0) {
        throw std::runtime_error("fork failed");
    }
    if (pid_ == 0) {
        ::setsid(); // no controlling terminal (unless one is given): nothing may be asked
        EnterWorkingFolder(setup);
        const int in = setup.stdinPipe ? input.read : ::open(inPath, O_RDONLY);
        // A session leader without a controlling terminal acquires one by opening it, so this has
        // to follow setsid.
        const int out = setup.terminal ? ::open(setup.terminal->c_str(), O_RDWR)
                        : !setup.stdoutPath.empty()
                            ? ::open(setup.stdoutPath.c_str(), setup.stdoutFlags, 0644)
                            : outFile_;
        if (in < 0 || out < 0) {
            ::_exit(126);
        }
        // The streams are already open, so a low limit on descriptors cannot stop the opens above.
        IgnoreSignalsAndLimit(setup);
        Place(in, STDIN_FILENO);
        Place(out, STDOUT_FILENO);
        Place(setup.terminal && setup.errorsOnTerminal ? out : errFile_, STDERR_FILENO);
        // Descriptor 5 comes after the three streams because it may hold one of their sources. If
        // only 0 to 2 were open at first, the two files take 3 and 4 and the input pipe 5 and 6;
        // the reading end on 5 is by now copied to standard input and may be overwritten.
        if (setup.passwordOnDescriptor5) {
            Place(password.read, 5);
        }
        for (const int stream : setup.closedStreams) {
            ::close(stream);
        }
        words.Exec();
    }
    if (setup.passwordOnDescriptor5) {
        password.CloseRead();
    }
    if (setup.stdinPipe) {
        // With this copy closed, the child holds the last reading end, and its exit breaks a
        // blocked write. SIGPIPE is ignored only after the fork, since the program would otherwise
        // inherit that across exec.
        input.CloseRead();
        // The child reads as this writes; a child that stops reading ends the write with EPIPE.
        const auto previous = std::signal(SIGPIPE, SIG_IGN);
        WriteAll(input.write, setup.stdinPipe->data(), setup.stdinPipe->size());
        input.CloseWrite();
        std::signal(SIGPIPE, previous);
    }
}

// A child never waited for is killed and reaped here. After Wait its number may belong to another
// process, so it is left alone.
CliProcess::~CliProcess() {
    if (!reaped_ && pid_ > 0) {
        ::kill(pid_, SIGKILL);
        ::waitpid(pid_, nullptr, 0);
    }
    if (outFile_ >= 0) {
        ::close(outFile_);
    }
    ::close(errFile_);
}

// Looks for the child's descriptor whose /proc link names the file and takes the offset from the
// first line of its fdinfo: "pos: 4096" gives 4096. The links are absolute and resolved, hence the
// canonical path; a relative one is taken from the test's own folder. Nothing is returned when no
// descriptor matches, be it not yet opened or already closed.
std::optional<std::int64_t> CliProcess::ReadPosition(const std::string& path) const {
    const std::filesystem::path descriptors = "/proc/" + std::to_string(pid_) + "/fd";
    std::error_code error;
    const std::filesystem::path wanted = std::filesystem::weakly_canonical(path, error);
    for (const auto& entry : std::filesystem::directory_iterator(descriptors, error)) {
        std::error_code linkError;
        // A descriptor may close between the listing and this read; a link that cannot be read is
        // skipped.
        if (std::filesystem::read_symlink(entry.path(), linkError) != wanted || linkError) {
            continue;
        }
        std::ifstream info("/proc/" + std::to_string(pid_) + "/fdinfo/" +
                           entry.path().filename().string());
        std::string field;
        std::int64_t position = 0;
        if (info >> field >> position && field == "pos:") {
            return position;
        }
    }
    return std::nullopt;
}

// Polls until the child has read at least up to the offset, then stops it and returns where it
// really stands, which may be further on. Nothing comes back if the file was closed first or ten
// seconds pass.
std::optional<std::int64_t> CliProcess::StopAfterReading(const std::string& path,
                                                         std::int64_t offset) {
    const auto deadline = std::chrono::steady_clock::now() + std::chrono::seconds(10);
    bool opened = false;
    while (std::chrono::steady_clock::now() < deadline) {
        const std::optional<std::int64_t> position = ReadPosition(path);
        if (position && *position >= offset) {
            ::kill(pid_, SIGSTOP);
            // It may have read on before it stopped; it must still hold the file.
            ::waitpid(pid_, nullptr, WUNTRACED);
            return ReadPosition(path);
        }
        // No position means two things: before the first sighting the file is not open yet,
        // afterwards it is closed.
        if (opened && !position) {
            return std::nullopt; // it has closed the file: too late
        }
        opened = opened || position.has_value();
        std::this_thread::sleep_for(std::chrono::microseconds(200));
    }
    return std::nullopt;
}

// Needed after StopAfterReading and before Wait; a child left stopped would be killed at the time
// limit.
void CliProcess::Continue() {
    ::kill(pid_, SIGCONT);
}

void CliProcess::Signal(int signal) {
    ::kill(pid_, signal);
}

CliOutcome CliProcess::Wait() {
    CliOutcome outcome;
    int status = 0;
    bool late = false;
    // WNOHANG returns 0 while the child runs, which leaves room to check the deadline. A late
    // child is killed once, and the loop goes on until it is reaped, so the outcome then shows
    // SIGKILL and the note below.
    while (::waitpid(pid_, &status, WNOHANG) == 0) {
        if (std::chrono::steady_clock::now() > deadline_ && !late) {
            late = true;
            ::kill(pid_, SIGKILL);
        }
        std::this_thread::sleep_for(std::chrono::milliseconds(1));
    }
    reaped_ = true;
    Decode(status, outcome);
    if (outFile_ >= 0) {
        const std::string out = ReadAll(outFile_);
        outcome.out.assign(out.begin(), out.end());
    }
    outcome.err = ReadAll(errFile_);
    if (late) {
        outcome.err += "(the test killed the run at its time limit)\n";
    }
    return outcome;
}

CliOutcome RunCli(const std::vector<std::string>& arguments, const CliSetup& setup) {
    CliProcess process(arguments, setup);
    return process.Wait();
}

// Standard error, and standard output unless it has a path, arrive together in outcome.screen;
// outcome.out is not filled. Each step waits for its text, pauses, then sends a signal or types
// its input.
CliOutcome RunOnTerminal(const std::vector<std::string>& arguments,
                         const std::vector<TerminalStep>& steps, const CliSetup& setup) {
    CheckTheLockIsHeld(setup);
    Words words(arguments, setup);
    int master = -1;
    winsize size{};
    size.ws_row = 24;
    size.ws_col = setup.terminalShape.columns;
    const pid_t pid = ::forkpty(&master, nullptr, nullptr, &size);
    if (pid < 0) {
        throw std::runtime_error("forkpty failed");
    }
    if (pid == 0) {
        if (setup.terminalShape.term) {
            ::setenv("TERM", setup.terminalShape.term->c_str(), 1);
        } else {
            ::unsetenv("TERM");
        }
        EnterWorkingFolder(setup);
        IgnoreSignalsAndLimit(setup);
        // Only standard output moves to the file; input and errors stay on the terminal, so
        // prompts written there can still be awaited.
        if (!setup.stdoutPath.empty()) {
            const int out = ::open(setup.stdoutPath.c_str(), setup.stdoutFlags, 0644);
            ::dup2(out, STDOUT_FILENO);
        }
        words.Exec();
    }
    CliOutcome outcome;
    std::size_t step = 0;
    // The next search starts behind the last match, so two steps awaiting the same prompt need it
    // to appear twice. If a 10-character prompt is found at 0, the next search begins at 10.
    std::size_t searchFrom = 0;
    const auto deadline = std::chrono::steady_clock::now() + setup.timeLimit;
    bool late = false;
    for (;;) {
        if (step < steps.size()) {
            // The search covers all text received since the last match, not just the latest read,
            // so a prompt split between two reads is found.
            const auto found = outcome.screen.find(steps[step].waitFor, searchFrom);
            if (found != std::string::npos) {
                searchFrom = found + steps[step].waitFor.size();
                std::this_thread::sleep_for(steps[step].pause);
                if (steps[step].signal != 0) {
                    ::kill(pid, steps[step].signal);
                } else {
                    WriteAll(master, steps[step].send.data(), steps[step].send.size());
                }
                ++step;
                // The next step is tried at once, since its text may already be on the screen and
                // no further output may come.
                continue;
            }
        }
        if (std::chrono::steady_clock::now() > deadline) {
            late = true;
            ::kill(pid, SIGKILL);
            break;
        }
        pollfd poller{master, POLLIN, 0};
        // The wait ends after 100 milliseconds at the latest, so the deadline is noticed even when
        // the program stays silent.
        if (::poll(&poller, 1, 100) <= 0) {
            continue;
        }
        char buffer[4096];
        const ssize_t n = ::read(master, buffer, sizeof buffer);
        if (n <= 0) {
            break; // EIO once the child has closed the terminal
        }
        outcome.screen.append(buffer, static_cast<std::size_t>(n));
    }
    int status = 0;
    ::waitpid(pid, &status, 0);
    // The master shows the settings the program left on the terminal, so they are read after its
    // end and before the master is closed. This tells whether echo is on again after a hidden
    // entry.
    termios settings{};
    outcome.echoAtEnd = ::tcgetattr(master, &settings) == 0 && (settings.c_lflag & ECHO) != 0;
    ::close(master);
    Decode(status, outcome);
    if (late) {
        outcome.err = "(the test killed the run at its time limit)\n";
    }
    return outcome;
}

bool Mentions(const std::string& text, const std::string& part) {
    return text.find(part) != std::string::npos;
}

bool IsRoot() {
    return ::geteuid() == 0;
}

// Returns the reason for a test to skip, or nothing when runs as nobody work.
std::optional<std::string> WhyNobodyCannotRun() {
    if (!IsRoot()) {
        return "not root: cannot run as user nobody";
    }
    if (::access(setprivPath, X_OK) != 0) {
        return std::string(setprivPath) + " is missing (util-linux)";
    }
    // A trial run, because access depends on every folder on the way to the program. It goes
    // through the lock check like any run as nobody, so the calling test must hold the lock too.
    CliSetup setup;
    setup.asNobody = true;
    if (RunCli({"--version"}, setup).exitCode != 0) {
        return "user nobody cannot run " + std::string(KALVERO_CLI_PATH) +
               " (a folder on its way is closed to others)";
    }
    return std::nullopt;
}

} // namespace kalvero::testing
