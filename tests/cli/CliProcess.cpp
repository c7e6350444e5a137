/*
 * Runs the command-line program as a child process and reports its exit code or signal together
 * with what it wrote. CliProcess redirects the child's streams to pipes and unlinked temporary
 * files before Exec; Wait() reaps the child first and reads those files afterwards, and RunCli
 * does both in one call. RunOnTerminal forks the child on a pseudo-terminal instead and alternates
 * between reading the screen and answering the next scripted step. Both ways translate the wait
 * status through Decode.
 */
#include "CliProcess.h"

#include <cerrno>
#include <chrono>
#include <csignal>
#include <cstdio>
#include <cstdlib>
#include <fcntl.h>
#include <poll.h>
#include <pty.h>
#include <stdexcept>
#include <sys/resource.h>
#include <sys/wait.h>
#include <termios.h>
#include <thread>
#include <unistd.h>

#ifndef KALVERO_CLI_PATH
#error "KALVERO_CLI_PATH must name the kalvero-cli executable"
#endif

namespace kalvero::testing {

namespace {

// Runs in the forked child and never returns. argv points into `program` and `copies`, which
// therefore have to live, unchanged, until execv. If execv fails, _exit ends the child with 127
// without running exit handlers or flushing stdio buffers copied from the parent.
[[noreturn]] void Exec(const std::vector<std::string>& arguments) {
    std::vector<char*> argv;
    std::string program = KALVERO_CLI_PATH;
    argv.push_back(program.data());
    std::vector<std::string> copies = arguments;
    for (std::string& argument : copies) {
        argv.push_back(argument.data());
    }
    argv.push_back(nullptr);
    ::execv(program.c_str(), argv.data());
    ::_exit(127);
}

// A file, unlike a pipe, does not fill up, so the child can write any amount before anyone reads.
// The name is removed at once; the storage lasts until the last descriptor closes, even if the
// test is killed.
int AnonymousFile() {
    char name[] = "/tmp/kalvero-cli-test-XXXXXX";
    const int descriptor = ::mkstemp(name);
    if (descriptor < 0) {
        throw std::runtime_error("mkstemp failed");
    }
    ::unlink(name);
    return descriptor;
}

// The child wrote through a copy of this descriptor and so moved the shared offset; without the
// seek the read would start behind its output.
std::string ReadAll(int descriptor) {
    std::string text;
    ::lseek(descriptor, 0, SEEK_SET);
    char buffer[65536];
    ssize_t n = 0;
    while ((n = ::read(descriptor, buffer, sizeof buffer)) > 0) {
        text.append(buffer, static_cast<std::size_t>(n));
    }
    return text;
}

// write may take less than it is given, so the rest is sent in further rounds. A signal repeats
// the call; any other error ends the writing quietly, as when the reader has gone.
void WriteAll(int descriptor, const void* data, std::size_t size) {
    const auto* bytes = static_cast<const char*>(data);
    while (size > 0) {
        const ssize_t n = ::write(descriptor, bytes, size);
        if (n < 0 && errno == EINTR) {
            continue;
        }
        if (n <= 0) {
            return;
        }
        bytes += n;
        size -= static_cast<std::size_t>(n);
    }
}

// Sets one of the two and leaves the other at the caller's default: exit status 2 gives 2 and 0,
// death by SIGKILL gives -1 and 9.
void Decode(int status, int& exitCode, int& signal) {
    if (WIFEXITED(status)) {
        exitCode = WEXITSTATUS(status);
    } else if (WIFSIGNALED(status)) {
        signal = WTERMSIG(status);
    }
}

} // namespace

CliProcess::CliProcess(const std::vector<std::string>& arguments, const CliOptions& options) {
    outFile_ = AnonymousFile();
    errFile_ = AnonymousFile();
    int stdinPipe[2] = {-1, -1};
    int passwordPipe[2] = {-1, -1};
    if (options.stdinPipe && ::pipe(stdinPipe) != 0) {
        throw std::runtime_error("pipe failed");
    }
    // The text is written before the fork, while nobody reads, so it has to fit the pipe's buffer.
    // Closing the write end here lets the child meet the end of the text.
    if (options.passwordOnDescriptor5) {
        if (::pipe(passwordPipe) != 0) {
            throw std::runtime_error("pipe failed");
        }
        WriteAll(passwordPipe[1], options.passwordOnDescriptor5->data(),
                 options.passwordOnDescriptor5->size());
        ::close(passwordPipe[1]);
    }
    pid_ = ::fork();
    if (pid_ < 0) {
        throw std::runtime_error("fork failed");
    }
    if (pid_ == 0) {
        ::setsid(); // no controlling terminal
        int in = -1;
        // The child closes its own copy of the write end; otherwise its standard input would never
        // come to an end.
        if (options.stdinPipe) {
            in = stdinPipe[0];
            ::close(stdinPipe[1]);
        } else {
            in = ::open(options.stdinPath ? options.stdinPath->c_str() : "/dev/null", O_RDONLY);
        }
        const int out = options.stdoutPath ? ::open(options.stdoutPath->c_str(),
                                                    O_WRONLY | O_CREAT | O_TRUNC, 0644)
                                           : outFile_;
        ::dup2(in, STDIN_FILENO);
        ::dup2(out, STDOUT_FILENO);
        ::dup2(errFile_, STDERR_FILENO);
        // This comes after the standard streams because 5 may already be in use. With 3 and 4 as
        // the capture files, a stdin pipe gets 5 and 6; its read end has been copied to 0 before 5
        // is replaced.
        if (options.passwordOnDescriptor5) {
            ::dup2(passwordPipe[0], 5);
        }
        if (options.fileSizeLimit) {
            // Past the limit a write is cut short and the next fails with EFBIG, like a full disk.
            std::signal(SIGXFSZ, SIG_IGN);
            // The limit and the ignored signal both survive execv. The limit also covers output
            // captured in the temporary files.
            const rlimit limit{*options.fileSizeLimit, *options.fileSizeLimit};
            ::setrlimit(RLIMIT_FSIZE, &limit);
        }
        Exec(arguments);
    }
    if (options.passwordOnDescriptor5) {
        ::close(passwordPipe[0]);
    }
    // The parent's read end must go before the writing starts: while it is open, a child that has
    // quit would leave the write blocked instead of failing with EPIPE. SIGPIPE is ignored only
    // after the fork, so the child does not inherit that.
    if (options.stdinPipe) {
        ::close(stdinPipe[0]);
        // The child reads as this writes; a child that stops reading ends the write with EPIPE.
        const auto previous = std::signal(SIGPIPE, SIG_IGN);
        WriteAll(stdinPipe[1], options.stdinPipe->data(), options.stdinPipe->size());
        ::close(stdinPipe[1]);
        std::signal(SIGPIPE, previous);
    }
}

// Once Wait() has reaped the child, its number may belong to another process, so the kill is sent
// only to a child not yet waited for.
CliProcess::~CliProcess() {
    if (!waited_ && pid_ > 0) {
        ::kill(pid_, SIGKILL);
        ::waitpid(pid_, nullptr, 0);
    }
    ::close(outFile_);
    ::close(errFile_);
}

// The output is complete only when the child has ended, hence waitpid before the reads. With a
// stdoutPath the capture file stays empty, and so does `out`.
CliResult CliProcess::Wait() {
    int status = 0;
    ::waitpid(pid_, &status, 0);
    waited_ = true;
    CliResult result;
    Decode(status, result.exitCode, result.signal);
    const std::string out = ReadAll(outFile_);
    result.out.assign(out.begin(), out.end());
    result.err = ReadAll(errFile_);
    return result;
}

CliResult RunCli(const std::vector<std::string>& arguments, const CliOptions& options) {
    CliProcess process(arguments, options);
    return process.Wait();
}

TerminalResult RunOnTerminal(const std::vector<std::string>& arguments,
                             const std::vector<TerminalStep>& steps,
                             const std::optional<std::string>& stdoutPath,
                             const TerminalShape& shape) {
    int master = -1;
    winsize size{};
    size.ws_row = 24;
    size.ws_col = shape.columns;
    const pid_t pid = ::forkpty(&master, nullptr, nullptr, &size);
    if (pid < 0) {
        throw std::runtime_error("forkpty failed");
    }
    if (pid == 0) {
        if (shape.term) {
            ::setenv("TERM", shape.term->c_str(), 1);
        } else {
            ::unsetenv("TERM");
        }
        if (stdoutPath) {
            const int out = ::open(stdoutPath->c_str(), O_WRONLY | O_CREAT | O_TRUNC, 0644);
            ::dup2(out, STDOUT_FILENO);
        }
        Exec(arguments);
    }
    TerminalResult result;
    std::size_t step = 0;
    // Moves behind each match, so two steps waiting for the same words need them on the screen
    // twice.
    std::size_t searchFrom = 0;
    const auto deadline = std::chrono::steady_clock::now() + std::chrono::seconds(60);
    for (;;) {
        if (step < steps.size()) {
            // The search covers the collected screen, not the latest read, so a prompt that
            // arrives in pieces is still found.
            const auto found = result.screen.find(steps[step].waitFor, searchFrom);
            if (found != std::string::npos) {
                searchFrom = found + steps[step].waitFor.size();
                std::this_thread::sleep_for(steps[step].pause);
                if (steps[step].signal != 0) {
                    ::kill(pid, steps[step].signal);
                } else {
                    WriteAll(master, steps[step].send.data(), steps[step].send.size());
                }
                ++step;
                // The next step's words may be on the screen already, so they are looked for
                // before waiting for more output.
                continue;
            }
        }
        pollfd poller{master, POLLIN, 0};
        // Past the deadline the child is killed, and the result shows SIGKILL and exit code -1
        // instead of the test hanging.
        if (std::chrono::steady_clock::now() > deadline) {
            ::kill(pid, SIGKILL);
            break;
        }
        // The short timeout brings the loop back to the deadline check while the program is
        // silent.
        if (::poll(&poller, 1, 100) <= 0) {
            continue;
        }
        char buffer[4096];
        const ssize_t n = ::read(master, buffer, sizeof buffer);
        if (n <= 0) {
            break; // EIO once the child has closed the terminal
        }
        result.screen.append(buffer, static_cast<std::size_t>(n));
    }
    int status = 0;
    ::waitpid(pid, &status, 0);
    // Read after the child has ended but before the master closes, so this is the state the
    // program left the terminal in.
    termios settings{};
    result.echoAtEnd = ::tcgetattr(master, &settings) == 0 && (settings.c_lflag & ECHO) != 0;
    ::close(master);
    Decode(status, result.exitCode, result.signal);
    return result;
}

} // namespace kalvero::testing
