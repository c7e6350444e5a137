/*
 * Runs kalvero-cli as a child process that a test can watch, hold, signal and judge. The
 * constructor prepares the command line and a file for the error output, then forks; the child
 * sets up its session, streams, signals and limits before it executes the program. Until Wait(), a
 * test may halt the run with StopAfterReading() and must then let it go on with Continue(). Wait()
 * collects the exit code or signal and the error text, and enforces the time limit, which counts
 * from construction. The destructor kills and reaps a run that was not waited for.
 */
#include "CliRun.h"

#include <algorithm>
#include <cerrno>
#include <chrono>
#include <csignal>
#include <cstdlib>
#include <fcntl.h>
#include <filesystem>
#include <fstream>
#include <stdexcept>
#include <string_view>
#include <sys/wait.h>
#include <thread>
#include <unistd.h>

#ifndef KALVERO_CLI_PATH
#error "KALVERO_CLI_PATH must name the kalvero-cli executable"
#endif

namespace kalvero::testing {

namespace {

constexpr const char* setprivPath = "/usr/bin/setpriv";

// A user and group id far above any that Debian hands out, one for each test process (whose
// process id no other live process has), with no process of its own.
std::string LoneUserId() {
    // Process 4321 gets the id 2000004321, which still fits into 32 bits.
    return std::to_string(2'000'000'000u + static_cast<unsigned>(::getpid()));
}

// The kernel counts these three per user, not per process, so whatever else runs under the same
// user id uses up the limit too.
bool SetsAPerUserLimit(const CliSetup& setup) {
    return std::any_of(setup.limits.begin(), setup.limits.end(), [](const auto& limit) {
        return limit.first == RLIMIT_NPROC || limit.first == RLIMIT_SIGPENDING ||
               limit.first == RLIMIT_MSGQUEUE;
    });
}

// CTest says through the environment whether a test holds the lock; run by hand it says nothing.
void CheckTheLockIsHeld(const CliSetup& setup) {
    const char* const lock = std::getenv("KALVERO_NOBODY_USER_LOCK");
    if (lock != nullptr && std::string_view(lock) != "held" &&
        (setup.asNobody || setup.asLoneUser || SetsAPerUserLimit(setup))) {
        throw std::logic_error("this test runs kalvero-cli as nobody, as a lone user or under a "
                               "per-user limit: list it among the tests with RESOURCE_LOCK "
                               "nobody_user in tests/system/CMakeLists.txt");
    }
}

// The command line, made before fork: the child calls only what is safe after it.
std::vector<std::string> Words(const std::vector<std::string>& arguments, const CliSetup& setup) {
    // If both flags are set, nobody wins. setpriv replaces itself with the command, so pid_ stays
    // the process id of kalvero-cli and signals reach it. The "--" ends setpriv's own options.
    std::vector<std::string> words;
    if (setup.asNobody) {
        words = {setprivPath, "--reuid=nobody", "--regid=nogroup", "--clear-groups", "--"};
    } else if (setup.asLoneUser) {
        const std::string id = LoneUserId();
        words = {setprivPath, "--reuid=" + id, "--regid=" + id, "--clear-groups", "--"};
    }
    words.push_back(KALVERO_CLI_PATH);
    words.insert(words.end(), arguments.begin(), arguments.end());
    return words;
}

// The name is removed at once, but the file lives as long as a descriptor is open, so nothing is
// left behind even if the test crashes. Unlike a pipe, a file cannot fill up and block a child
// whose output is read only after its end.
int AnonymousFile() {
    std::string name = (std::filesystem::temp_directory_path() / "kalvero-system-XXXXXX").string();
    const int descriptor = ::mkstemp(name.data());
    if (descriptor < 0) {
        throw std::runtime_error("mkstemp failed");
    }
    ::unlink(name.c_str());
    return descriptor;
}

// Rewinds first: the child writes through a copy of this descriptor, which shares its offset, so
// the offset stands behind the child's last output.
std::string ReadAll(int descriptor) {
    std::string text;
    ::lseek(descriptor, 0, SEEK_SET);
    char buffer[4096];
    ssize_t n = 0;
    while ((n = ::read(descriptor, buffer, sizeof buffer)) > 0) {
        text.append(buffer, static_cast<std::size_t>(n));
    }
    return text;
}

} // namespace

CliRun::CliRun(const std::vector<std::string>& arguments, const CliSetup& setup)
    : deadline_(std::chrono::steady_clock::now() + setup.timeLimit) {
    // Comes before the file and the fork, so that a refusal leaves no descriptor and no child
    // behind.
    CheckTheLockIsHeld(setup);
    errFile_ = AnonymousFile();
    std::vector<std::string> words = Words(arguments, setup);
    std::vector<char*> argv;
    // argv points into the strings of words, which must stay unchanged until execv.
    for (std::string& word : words) {
        argv.push_back(word.data());
    }
    argv.push_back(nullptr);
    const char* const outPath = setup.stdoutPath ? setup.stdoutPath->c_str() : "/dev/null";
    pid_ = ::fork();
    if (pid_ < 0) {
        throw std::runtime_error("fork failed");
    }
    if (pid_ == 0) {
        ::setsid(); // no controlling terminal (unless one is given): nothing may be asked
        // Comes before the opens, so relative paths for the streams start from the working folder.
        // From here on, 126 means a failed folder or stream, 125 a failed limit and 127 a failed
        // execv.
        if (setup.workingFolder && ::chdir(setup.workingFolder->c_str()) != 0) {
            ::_exit(126);
        }
        const int in = ::open(setup.stdinPath.c_str(), O_RDONLY);
        // A terminal takes precedence over stdoutPath. Opened by a session leader without
        // O_NOCTTY, it becomes the controlling terminal, and /dev/tty works in the child.
        const int out = setup.terminal ? ::open(setup.terminal->c_str(), O_RDWR)
                                       : ::open(outPath, setup.stdoutFlags, 0644);
        if (in < 0 || out < 0) {
            ::_exit(126);
        }
        // Ignored signals stay ignored across execv, whereas handlers would be reset.
        for (const int signal : setup.ignoredSignals) {
            ::signal(signal, SIG_IGN);
        }
        for (const auto& [resource, value] : setup.limits) {
            // Soft and hard limit are the same, so an unprivileged program cannot raise its own
            // again.
            const rlimit limit{value, value};
            if (::setrlimit(static_cast<__rlimit_resource_t>(resource), &limit) != 0) {
                ::_exit(125);
            }
        }
        ::dup2(in, STDIN_FILENO);
        ::dup2(out, STDOUT_FILENO);
        ::dup2(setup.terminal && setup.errorsOnTerminal ? out : errFile_, STDERR_FILENO);
        // Has to follow the dup2 calls, which would open these streams again.
        for (const int stream : setup.closedStreams) {
            ::close(stream);
        }
        ::execv(argv[0], argv.data());
        ::_exit(127);
    }
}

CliRun::~CliRun() {
    // Once reaped, the process id may belong to another process, so it must not be signalled.
    if (!reaped_ && pid_ > 0) {
        ::kill(pid_, SIGKILL);
        ::waitpid(pid_, nullptr, 0);
    }
    ::close(errFile_);
}

// Finds the descriptor whose /proc link leads to path and returns its file offset. A file not open
// yet, a file closed again and a process that has gone all give nullopt.
std::optional<std::int64_t> CliRun::ReadPosition(const std::string& path) const {
    const std::filesystem::path descriptors = "/proc/" + std::to_string(pid_) + "/fd";
    std::error_code error;
    const std::filesystem::path wanted = std::filesystem::weakly_canonical(path, error);
    for (const auto& entry : std::filesystem::directory_iterator(descriptors, error)) {
        std::error_code linkError;
        if (std::filesystem::read_symlink(entry.path(), linkError) != wanted || linkError) {
            continue;
        }
        std::ifstream info("/proc/" + std::to_string(pid_) + "/fdinfo/" +
                           entry.path().filename().string());
        std::string field;
        std::int64_t position = 0;
        // The first line of fdinfo has the form "pos: 4096", which gives 4096.
        if (info >> field >> position && field == "pos:") {
            return position;
        }
    }
    return std::nullopt;
}

// Polls the read offset and halts the process once it has reached offset. The position returned
// can lie beyond that. The limit of ten seconds is separate from the one Wait() applies.
std::optional<std::int64_t> CliRun::StopAfterReading(const std::string& path, std::int64_t offset) {
    const auto deadline = std::chrono::steady_clock::now() + std::chrono::seconds(10);
    bool opened = false;
    while (std::chrono::steady_clock::now() < deadline) {
        const std::optional<std::int64_t> position = ReadPosition(path);
        if (position && *position >= offset) {
            ::kill(pid_, SIGSTOP);
            // It may have read on before it stopped; it must still hold the file.
            ::waitpid(pid_, nullptr, WUNTRACED);
            // Asked again because the process ran on between the first look and the stop; nullopt
            // here means that it closed the file meanwhile.
            return ReadPosition(path);
        }
        // Without opened, a file not opened yet would look the same as one already closed.
        if (opened && !position) {
            return std::nullopt; // it has closed the file: too late
        }
        opened = opened || position.has_value();
        std::this_thread::sleep_for(std::chrono::microseconds(200));
    }
    return std::nullopt;
}

void CliRun::Continue() {
    ::kill(pid_, SIGCONT);
}

void CliRun::Signal(int signal) {
    ::kill(pid_, signal);
}

CliOutcome CliRun::Wait() {
    CliOutcome outcome;
    int status = 0;
    bool late = false;
    // Returns 0 as long as the child has not ended, and also while it is stopped: a run without
    // its Continue() lasts until the deadline.
    while (::waitpid(pid_, &status, WNOHANG) == 0) {
        // The kill is sent once; the loop then goes on until the child can be reaped.
        if (std::chrono::steady_clock::now() > deadline_ && !late) {
            late = true;
            ::kill(pid_, SIGKILL);
        }
        std::this_thread::sleep_for(std::chrono::milliseconds(1));
    }
    reaped_ = true;
    if (WIFEXITED(status)) {
        outcome.exitCode = WEXITSTATUS(status);
    } else if (WIFSIGNALED(status)) {
        outcome.signal = WTERMSIG(status);
        outcome.coreDumped = WCOREDUMP(status);
    }
    // Read only after the child has ended, so the text is complete. It is empty when the errors
    // went to the terminal.
    outcome.err = ReadAll(errFile_);
    if (late) {
        outcome.err += "(the test killed the run at its time limit)\n";
    }
    return outcome;
}

std::vector<std::string> CodingArgs(const char* command, const std::string& passwordPath,
                                    const std::string& in, const std::string& out, bool force) {
    std::vector<std::string> args = {command, "-q", "--password-file", passwordPath, in, out};
    if (force) {
        // Goes right behind the command: "encode -f -q --password-file", then the paths.
        args.insert(args.begin() + 1, "-f");
    }
    return args;
}

bool Mentions(const std::string& text, const std::string& part) {
    return text.find(part) != std::string::npos;
}

CliOutcome RunCliToEnd(const std::vector<std::string>& arguments, const CliSetup& setup) {
    CliRun run(arguments, setup);
    return run.Wait();
}

bool IsRoot() {
    return ::geteuid() == 0;
}

std::optional<std::string> WhyNobodyCannotRun() {
    if (!IsRoot()) {
        return "not root: cannot run as user nobody";
    }
    if (::access(setprivPath, X_OK) != 0) {
        return std::string(setprivPath) + " is missing (util-linux)";
    }
    CliSetup setup;
    setup.asNobody = true;
    // Only a real run shows whether nobody can reach the program. It goes through the lock check
    // as well, so it throws if CTest says the lock is not held.
    if (RunCliToEnd({"--version"}, setup).exitCode != 0) {
        return "user nobody cannot run " + std::string(KALVERO_CLI_PATH) +
               " (a folder on its way is closed to others)";
    }
    return std::nullopt;
}

} // namespace kalvero::testing
