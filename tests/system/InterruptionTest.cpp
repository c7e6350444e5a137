// kalvero-cli ended by SIGINT or SIGTERM part way through a file: no temporary file stays behind,
// an old output keeps its bytes, and no new output appears.
#include "BlockFileCodec.h"
#include "CliProcess.h"
#include "TestFiles.h"

#include <algorithm>
#include <chrono>
#include <csignal>
#include <cstdint>
#include <cstring>
#include <fcntl.h>
#include <filesystem>
#include <fstream>
#include <gtest/gtest.h>
#include <optional>
#include <thread>
#include <unistd.h>
#include <vector>

namespace kalvero {
namespace {

using testing::CliOutcome;
using testing::CliProcess;
using testing::CliSetup;
using testing::PatternBytes;
using testing::ReadBytes;
using testing::RunCli;
using testing::ScratchFolder;
using testing::WriteBytes;

constexpr std::int64_t B = BlockSize;

class InterruptionTest : public ::testing::Test {
  protected:
    void SetUp() override { WriteBytes(passwordPath, ToByteString("geheim\n")); }

    std::vector<std::string> Args() const {
        return {"encode", "-f", "-q", "--password-file", passwordPath, inputPath, outputPath};
    }

    // Leaves the output as `old` (none when empty) and checks that it is so after the run.
    void ExpectOutputAsBefore(const ByteString& old, const std::string& name) const {
        if (old.empty()) {
            EXPECT_EQ(folder.Entries(), (std::vector<std::string>{"input", "pw"})) << name;
        } else {
            EXPECT_EQ(ReadBytes(outputPath), old) << name;
            EXPECT_EQ(folder.Entries(), (std::vector<std::string>{"input", "out", "pw"})) << name;
        }
    }

    bool WritingOutput(const CliProcess& run) const {
        return testing::OutputInProgress(run.Pid(), folder.Path()).has_value();
    }

    ScratchFolder folder;
    const std::string passwordPath = folder.File("pw");
    const std::string inputPath = folder.File("input");
    const std::string outputPath = folder.File("out");
    const ByteString old = ToByteString("the old output");
};

struct Moment {
    const char* name;
    double share; // of the input read when the signal comes
};

// Held still at a chosen place in the input, then signalled and let go.
TEST_F(InterruptionTest, AtAnyPlaceInTheInputLeavesNoTraceAndTheOldOutput) {
    const Moment moments[] = {{"first_block", 0.0}, {"half_way", 0.5}, {"last_block", 0.99}};
    for (const int signal : {SIGINT, SIGTERM}) {
        for (const Moment& moment : moments) {
            for (const bool withOld : {true, false}) {
                const std::string name = std::string(strsignal(signal)) + " at " + moment.name +
                                         (withOld ? " over an old output" : " to a new output");
                bool caught = false;
                for (std::int64_t blocks = 8; blocks <= 8 * 8 * 8 * 8 && !caught; blocks *= 8) {
                    const std::int64_t size = blocks * B + 99;
                    WriteBytes(inputPath, PatternBytes(static_cast<std::size_t>(size), 6));
                    if (withOld) {
                        WriteBytes(outputPath, old);
                    }
                    CliProcess run(Args());
                    const auto offset = std::max<std::int64_t>(
                        B, static_cast<std::int64_t>(moment.share * static_cast<double>(size)));
                    const std::optional<std::int64_t> position =
                        run.StopAfterReading(inputPath, offset);
                    // Part way while the temporary output is still there.
                    caught = position && WritingOutput(run);
                    run.Signal(signal);
                    run.Continue();
                    const CliOutcome outcome = run.Wait();
                    if (!caught) {
                        std::filesystem::remove(outputPath);
                        continue;
                    }
                    EXPECT_EQ(outcome.signal, signal) << name << ": " << outcome.err;
                    EXPECT_EQ(outcome.err, "") << name;
                    ExpectOutputAsBefore(withOld ? old : ByteString{}, name);
                }
                EXPECT_TRUE(caught) << name << ": the run always ended before the signal";
                std::filesystem::remove(outputPath);
            }
        }
    }
}

// Signals at times spread over a whole run and beyond its end: each run leaves either the old
// output or the whole new one, never anything between, and no temporary file.
TEST_F(InterruptionTest, AtAnyMomentLeavesEitherTheOldOrTheWholeNewOutput) {
    const ByteString input = PatternBytes(static_cast<std::size_t>(16 * B + 7), 8);
    WriteBytes(inputPath, input);
    const auto start = std::chrono::steady_clock::now();
    ASSERT_EQ(RunCli(Args()).exitCode, 0);
    const auto duration = std::chrono::steady_clock::now() - start;
    const ByteString expected = ReadBytes(outputPath);

    int interrupted = 0;
    for (const int signal : {SIGINT, SIGTERM}) {
        for (int step = 0; step <= 11; ++step) {
            WriteBytes(outputPath, old);
            CliProcess run(Args());
            std::this_thread::sleep_for(duration * step / 10);
            run.Signal(signal);
            const CliOutcome outcome = run.Wait();
            const std::string name =
                std::string(strsignal(signal)) + " at step " + std::to_string(step);
            if (outcome.signal == signal) {
                // A signal just after the new output took the old one's place finds it whole.
                const ByteString now = ReadBytes(outputPath);
                interrupted += now == old ? 1 : 0;
                EXPECT_TRUE(now == old || now == expected) << name;
            } else {
                EXPECT_EQ(outcome.exitCode, 0) << name << ": " << outcome.err;
                EXPECT_EQ(ReadBytes(outputPath), expected) << name;
            }
            EXPECT_EQ(folder.Entries(), (std::vector<std::string>{"input", "out", "pw"})) << name;
        }
    }
    EXPECT_GT(interrupted, 0) << "no signal came while a run was in progress";
}

// Neither a kill nor the signals that end a process without a handler of ours leave anything:
// the new output has no name until it is complete.
TEST_F(InterruptionTest, AnyDeadlySignalLeavesTheOldOutputWholeAndNothingElse) {
    for (const int signal : {SIGKILL, SIGQUIT, SIGUSR1, SIGUSR2, SIGALRM, SIGXCPU}) {
        const std::string name = strsignal(signal);
        bool caught = false;
        for (std::int64_t blocks = 512; blocks <= 8192 && !caught; blocks *= 4) {
            WriteBytes(inputPath, PatternBytes(static_cast<std::size_t>(blocks * B), 10));
            WriteBytes(outputPath, old);
            CliProcess run(Args());
            caught = run.StopAfterReading(inputPath, B) && WritingOutput(run);
            run.Signal(signal);
            run.Continue();
            const CliOutcome outcome = run.Wait();
            if (caught) {
                EXPECT_EQ(outcome.signal, signal) << name << ": " << outcome.err;
                ExpectOutputAsBefore(old, name);
            }
        }
        EXPECT_TRUE(caught) << name << ": the run always ended before the signal";
    }
}

} // namespace
} // namespace kalvero

namespace kalvero {
namespace {

// Coded files carry no mark: after a signal in a run over several files, the lines on standard
// error are the only way to tell which files are coded.
// A tree in/ of a small file a, a file b of `blocks` blocks and a small file c, with a password
// file and an output folder out/ beside it.
struct SeveralFilesTree {
    explicit SeveralFilesTree(std::int64_t blocks)
        : big(PatternBytes(static_cast<std::size_t>(blocks * B), 2)) {
        std::filesystem::create_directories(in);
        std::filesystem::create_directories(out);
        WriteBytes(folder.File("pw"), ToByteString("geheim\n"));
        WriteBytes(in + "/a", small);
        WriteBytes(in + "/b", big);
        WriteBytes(in + "/c", small);
    }

    // kalvero-cli's arguments that encode the tree in place or into out/.
    std::vector<std::string> EncodeArguments(bool inPlace) const {
        std::vector<std::string> arguments = {"encode", "--password-file", folder.File("pw"), "-r"};
        if (inPlace) {
            arguments.push_back("--in-place");
        } else {
            arguments.insert(arguments.end(), {"-o", out});
        }
        arguments.push_back(in);
        return arguments;
    }

    ScratchFolder folder;
    std::string in = folder.File("in");
    std::string out = folder.File("out");
    ByteString small = PatternBytes(100, 1);
    ByteString big;
};

TEST(SeveralFilesInterruptionTest, SaysWhichFilesAreCodedAndWhichOneIsLeftAsItWas) {
    struct Form {
        const char* name;
        bool inPlace;
    };
    for (const Form form : {Form{"in place", true}, Form{"to a folder", false}}) {
        for (const int signal : {SIGINT, SIGTERM, SIGHUP}) {
            const std::string name = std::string(form.name) + " " + strsignal(signal);
            bool caught = false;
            // A busy machine may let a short file go by before it is caught: a longer one then.
            for (std::int64_t blocks = 8; blocks <= 8 * 8 * 8 * 8 && !caught; blocks *= 8) {
                const SeveralFilesTree tree(blocks);
                const std::string& in = tree.in;
                const std::string& out = tree.out;
                const ByteString& small = tree.small;
                const ByteString& big = tree.big;
                CliProcess run(tree.EncodeArguments(form.inPlace));
                caught = run.StopAfterReading(in + "/b", B).has_value();
                run.Signal(signal);
                run.Continue();
                const CliOutcome outcome = run.Wait();
                if (!caught) {
                    continue;
                }
                EXPECT_EQ(outcome.signal, signal) << name << ": " << outcome.err;
                const std::string interrupted =
                    form.inPlace ? "kalvero-cli: Unterbrochen bei „" + in +
                                       "/b“; die Datei bleibt unverändert.\n"
                                 : "kalvero-cli: Unterbrochen bei „" + in + "/b“; „" + out +
                                       "/in/b“ ist nicht entstanden.\n";
                EXPECT_EQ(outcome.err,
                          "kalvero-cli: „" + in + "/a“ ist verschlüsselt.\n" + interrupted)
                    << name;
                EXPECT_EQ(ReadBytes(in + "/b"), big) << name;
                EXPECT_EQ(ReadBytes(in + "/c"), small) << name;
                if (form.inPlace) {
                    EXPECT_NE(ReadBytes(in + "/a"), small) << name;
                } else {
                    EXPECT_TRUE(std::filesystem::exists(out + "/in/a")) << name;
                    EXPECT_FALSE(std::filesystem::exists(out + "/in/b")) << name;
                }
            }
            EXPECT_TRUE(caught) << name << ": the run always ended before the signal";
        }
    }
}

} // namespace
} // namespace kalvero

namespace kalvero {
namespace {

// Another program that writes the output's name while the run codes the file (an editor saving
// over the input in place, a second writer of the output): its file is not called coded.
TEST(SeveralFilesInterruptionTest, AFileAnotherProgramPutAtTheNameIsNotCalledCoded) {
    for (const bool inPlace : {true, false}) {
        const std::string name = inPlace ? "in place" : "to a folder";
        bool caught = false;
        for (std::int64_t blocks = 8; blocks <= 8 * 8 * 8 * 8 && !caught; blocks *= 8) {
            const SeveralFilesTree tree(blocks);
            const std::string& in = tree.in;
            const std::string& out = tree.out;
            const ScratchFolder& folder = tree.folder;
            CliProcess run(tree.EncodeArguments(inPlace));
            caught = run.StopAfterReading(in + "/b", B).has_value();
            // The other program's file, put at the name in one step as an editor saves.
            const std::string target = inPlace ? in + "/b" : out + "/in/b";
            const ByteString theirs = ToByteString("saved by another program\n");
            WriteBytes(folder.File("theirs"), theirs);
            std::filesystem::rename(folder.File("theirs"), target);
            run.Signal(SIGTERM);
            run.Continue();
            const CliOutcome outcome = run.Wait();
            if (!caught) {
                continue;
            }
            EXPECT_EQ(outcome.signal, SIGTERM) << name << ": " << outcome.err;
            EXPECT_EQ(outcome.err, "kalvero-cli: „" + in + "/a“ ist verschlüsselt.\n" +
                                       "kalvero-cli: Unterbrochen bei „" + in +
                                       "/b“; was jetzt unter „" + target +
                                       "“ steht, stammt nicht von diesem Lauf.\n")
                << name;
            EXPECT_EQ(ReadBytes(target), theirs) << name;
        }
        EXPECT_TRUE(caught) << name << ": the run always ended before the signal";
    }
}

// The threads of process `pid` other than its main one.
std::vector<std::string> OtherThreads(pid_t pid) {
    std::vector<std::string> threads;
    std::error_code error;
    for (const auto& entry :
         std::filesystem::directory_iterator("/proc/" + std::to_string(pid) + "/task", error)) {
        const std::string id = entry.path().filename().string();
        if (id != std::to_string(pid)) {
            threads.push_back(id);
        }
    }
    return threads;
}

// The signals thread `thread` of `pid` holds, from its status; nullopt once it is gone.
std::optional<std::uint64_t> HeldSignals(pid_t pid, const std::string& thread) {
    std::ifstream status("/proc/" + std::to_string(pid) + "/task/" + thread + "/status");
    for (std::string field; status >> field;) {
        if (field == "SigBlk:") {
            std::string mask;
            status >> mask;
            return std::stoull(mask, nullptr, 16);
        }
    }
    return std::nullopt;
}

std::uint64_t Bit(int signal) {
    return std::uint64_t{1} << (signal - 1);
}

// The signals below SIGRTMIN that no program can hold itself: the C library holds them too only
// while it starts a thread, on the thread starting it and on the new one until it runs.
std::uint64_t TheLibrarysOwn() {
    std::uint64_t own = 0;
    for (int signal = 32; signal < SIGRTMIN; ++signal) {
        own |= Bit(signal);
    }
    return own;
}

// A signal for the process may be taken by any thread that does not hold it; the clean-up must
// run on the run's own thread, between its steps, so every other thread holds them all: the
// progress line's thread that waits to draw the first frame while the output is flushed, the
// workers, and the threads composing a long password's tables.
TEST(ThreadSignalsTest, EveryThreadButTheRunsOwnHoldsTheSignalsWhileAFrameIsDue) {
    const int master = ::posix_openpt(O_RDWR | O_NOCTTY);
    if (master < 0 || ::grantpt(master) != 0 || ::unlockpt(master) != 0) {
        GTEST_SKIP() << "no pseudo terminal";
    }
    const std::uint64_t handled = Bit(SIGINT) | Bit(SIGTERM) | Bit(SIGHUP);
    const std::uint64_t starting = TheLibrarysOwn();
    struct Case {
        const char* name;
        const char* threads;
        std::size_t passwordLength;
        std::size_t inputSize; // coded within the first second, the flush then due
    };
    const Case cases[] = {
        {"the first frame waiting for the flush", "1", 6, 24 << 20},
        {"the workers", "4", 6, 24 << 20},
        {"a long password's tables, composed before the workers start", "4", 60000, 4 << 20},
    };
    for (const Case& c : cases) {
        int seen = 0;
        for (int attempt = 0; attempt < 30 && seen == 0; ++attempt) {
            ScratchFolder folder;
            WriteBytes(folder.File("pw"), ToByteString(std::string(c.passwordLength, 'k') + "\n"));
            WriteBytes(folder.File("input"), PatternBytes(c.inputSize, 3));
            CliSetup setup;
            setup.terminal = ::ptsname(master);
            setup.errorsOnTerminal = true;
            CliProcess run({"encode", "--threads", c.threads, "--password-file", folder.File("pw"),
                            folder.File("input"), folder.File("out")},
                           setup);
            // Looked at while stopped, so that the threads seen stay as they are.
            const auto until = std::chrono::steady_clock::now() + std::chrono::seconds(3);
            while (seen == 0 && std::chrono::steady_clock::now() < until) {
                if (OtherThreads(run.Pid()).empty()) {
                    continue;
                }
                ::kill(run.Pid(), SIGSTOP);
                const std::optional<std::uint64_t> own =
                    HeldSignals(run.Pid(), std::to_string(run.Pid()));
                if (own && (*own & handled) == 0) {
                    for (const std::string& thread : OtherThreads(run.Pid())) {
                        const std::optional<std::uint64_t> held = HeldSignals(run.Pid(), thread);
                        if (!held || (*held & starting) != 0) {
                            continue; // gone, or not yet running its own code
                        }
                        ++seen;
                        EXPECT_EQ(*held & handled, handled)
                            << c.name << ": thread " << thread << " holds " << std::hex << *held;
                    }
                }
                if (seen > 0) {
                    run.Signal(SIGTERM);
                }
                run.Continue();
            }
            const CliOutcome outcome = run.Wait();
            if (seen > 0) {
                // Ended by the signal on the run's thread, its clean-up done: no hidden file.
                EXPECT_TRUE(outcome.signal == SIGTERM || outcome.exitCode == 0)
                    << c.name << ": " << outcome.err;
                for (const std::string& entry : folder.Entries()) {
                    EXPECT_TRUE(entry == "input" || entry == "pw" || entry == "out")
                        << c.name << ": " << entry;
                }
            }
        }
        EXPECT_GT(seen, 0) << c.name << ": no thread beside the run's own was ever seen";
    }
    ::close(master);
}

} // namespace
} // namespace kalvero
