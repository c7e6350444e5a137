// A run holds the password and plain text in memory: a fatal signal writes no core file of it,
// and another process of the same user cannot read it.
#include "CliProcess.h"
#include "TestFiles.h"

#include <chrono>
#include <csignal>
#include <cstring>
#include <fcntl.h>
#include <filesystem>
#include <gtest/gtest.h>
#include <sys/resource.h>
#include <sys/stat.h>
#include <sys/wait.h>
#include <thread>
#include <unistd.h>

namespace kalvero {
namespace {

using testing::CliOutcome;
using testing::CliProcess;
using testing::CliSetup;
using testing::ScratchFolder;

std::vector<std::string> CoreFiles(const std::filesystem::path& folder) {
    std::vector<std::string> found;
    for (const auto& entry : std::filesystem::directory_iterator(folder)) {
        if (entry.path().filename().string().starts_with("core")) {
            found.push_back(entry.path().filename().string());
        }
    }
    return found;
}

// Starts `words` in `folder` with core files allowed, through setpriv as nobody when `asNobody`.
pid_t Start(std::vector<std::string> words, bool asNobody, const std::string& folder) {
    if (asNobody) {
        words.insert(words.begin(), {"/usr/bin/setpriv", "--reuid=nobody", "--regid=nogroup",
                                     "--clear-groups", "--"});
    }
    std::vector<char*> argv;
    for (std::string& word : words) {
        argv.push_back(word.data());
    }
    argv.push_back(nullptr);
    const pid_t pid = ::fork();
    if (pid == 0) {
        const rlimit unlimited{RLIM_INFINITY, RLIM_INFINITY};
        ::setrlimit(RLIMIT_CORE, &unlimited);
        if (::chdir(folder.c_str()) != 0) {
            ::_exit(126);
        }
        ::execv(argv[0], argv.data());
        ::_exit(127);
    }
    return pid;
}

int WaitFor(pid_t pid) {
    int status = 0;
    ::waitpid(pid, &status, 0);
    return status;
}

// A run that has read its password and part of its input, and waits for the rest on a FIFO
// held open by the test.
class WaitingRun {
  public:
    explicit WaitingRun(const ScratchFolder& folder, bool asNobody) {
        testing::WriteBytes(folder.File("pw"), ToByteString("geheim-im-speicher\n"));
        const std::string fifo = folder.File("input");
        if (::mkfifo(fifo.c_str(), 0666) != 0) {
            throw std::runtime_error("mkfifo failed");
        }
        CliSetup setup;
        setup.stdinPath = fifo;
        setup.asNobody = asNobody;
        setup.workingFolder = folder.Path().string();
        setup.limits = {{RLIMIT_CORE, RLIM_INFINITY}};
        run_.emplace(std::vector<std::string>{"encode", "-q", "--password-file", folder.File("pw"),
                                              "-", folder.File("out")},
                     setup);
        writer_ = ::open(fifo.c_str(), O_WRONLY);
        // A write of more than the pipe holds returns only once the run has taken most of it:
        // by then it has its password and is coding.
        const ByteString text = testing::PatternBytes(1 << 20);
        std::size_t written = 0;
        while (writer_ >= 0 && written < text.size()) {
            const ssize_t n = ::write(writer_, text.data() + written, text.size() - written);
            if (n <= 0) {
                break;
            }
            written += static_cast<std::size_t>(n);
        }
    }
    ~WaitingRun() {
        if (writer_ >= 0) {
            ::close(writer_);
        }
    }
    WaitingRun(const WaitingRun&) = delete;
    WaitingRun& operator=(const WaitingRun&) = delete;

    CliProcess& Run() { return *run_; }

  private:
    std::optional<CliProcess> run_;
    int writer_ = -1;
};

bool SystemWritesCores(const ScratchFolder& folder) {
    const pid_t sleeper = Start({"/bin/sleep", "10"}, false, folder.Path().string());
    std::this_thread::sleep_for(std::chrono::milliseconds(100));
    ::kill(sleeper, SIGQUIT);
    const int status = WaitFor(sleeper);
    for (const std::string& core : CoreFiles(folder.Path())) {
        std::filesystem::remove(folder.Path() / core);
    }
    return WIFSIGNALED(status) && WCOREDUMP(status);
}

TEST(PrivateMemory, AFatalSignalWritesNoCoreFile) {
    for (const int signal : {SIGSEGV, SIGABRT, SIGQUIT}) {
        ScratchFolder folder;
        ::chmod(folder.Path().c_str(), 0777);
        if (!SystemWritesCores(folder)) {
            GTEST_SKIP() << "this system writes no core file for a process allowed one "
                            "(core_pattern or a container's limits)";
        }
        WaitingRun waiting(folder, false);
        waiting.Run().Signal(signal);
        const CliOutcome outcome = waiting.Run().Wait();
#ifdef __SANITIZE_ADDRESS__
        // The sanitizer takes SEGV and ABRT itself and ends the run with its report.
        EXPECT_TRUE(outcome.signal == signal || outcome.exitCode > 0) << strsignal(signal);
#else
        EXPECT_EQ(outcome.signal, signal) << strsignal(signal) << ": " << outcome.err;
#endif
        EXPECT_FALSE(outcome.coreDumped) << strsignal(signal);
        EXPECT_EQ(CoreFiles(folder.Path()), std::vector<std::string>{}) << strsignal(signal);
    }
}

// As root every process may read every other's memory: the reader and the run are both user
// nobody then, as two programs of one ordinary user are.
TEST(PrivateMemory, AnotherProcessOfTheSameUserCannotReadIt) {
    const bool asNobody = testing::IsRoot();
    if (asNobody) {
        if (const std::optional<std::string> why = testing::WhyNobodyCannotRun()) {
            GTEST_SKIP() << *why;
        }
    }
    ScratchFolder folder;
    ::chmod(folder.Path().c_str(), 0777);
    const auto readable = [&](pid_t pid, const char* part, const char* how) {
        const std::string path = "/proc/" + std::to_string(pid) + "/" + part;
        const int status = WaitFor(
            Start({"/bin/sh", "-c", "exec 2>/dev/null; " + std::string(how) + " \"$0\"", path},
                  asNobody, folder.Path().string()));
        return WIFEXITED(status) && WEXITSTATUS(status) == 0;
    };
    const char* const openIt = "exec 3<";
    const char* const readIt = "cat >/dev/null";

    // The same reader sees an ordinary process of that user, so a refusal below is the run's.
    const pid_t plain = Start({"/bin/sleep", "30"}, asNobody, folder.Path().string());
    std::this_thread::sleep_for(std::chrono::milliseconds(200));
    const bool plainReadable = readable(plain, "environ", readIt) && readable(plain, "mem", openIt);
    ::kill(plain, SIGKILL);
    WaitFor(plain);
    ASSERT_TRUE(plainReadable) << "a process of the same user was not readable at all here";

    {
        WaitingRun waiting(folder, asNobody);
        const pid_t pid = waiting.Run().Pid();
        EXPECT_FALSE(readable(pid, "mem", openIt)) << "kalvero-cli";
        EXPECT_FALSE(readable(pid, "environ", readIt)) << "kalvero-cli";
        waiting.Run().Signal(SIGKILL);
        waiting.Run().Wait();
    }
#ifdef KALVERO_WINDOW_PATH
    // The window, waiting for its user, holds the typed password the same way.
    ::setenv("QT_QPA_PLATFORM", "offscreen", 1);
    const pid_t window =
        Start({"/usr/bin/env", "HOME=" + folder.Path().string(), KALVERO_WINDOW_PATH}, asNobody,
              folder.Path().string());
    std::this_thread::sleep_for(std::chrono::seconds(1));
    EXPECT_FALSE(readable(window, "mem", openIt)) << "kalvero";
    EXPECT_FALSE(readable(window, "environ", readIt)) << "kalvero";
    ::kill(window, SIGKILL);
    WaitFor(window);
#endif
}

} // namespace
} // namespace kalvero
