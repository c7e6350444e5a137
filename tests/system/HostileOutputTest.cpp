// kalvero-cli where a careless user or an attacker sets it up to lose data or to lie: standard
// output that is the input, a name taken while the run goes on, outputs that need consent,
// a FIFO without a reader, a file size limit, signals ignored by the parent, threads or memory
// that run out, files that tell no size, a terminal behind a name.
#include "BlockFileCodec.h"
#include "CliProcess.h"
#include "CliWorkspace.h"
#include "TestFiles.h"

#include <cerrno>
#include <csignal>
#include <cstring>
#include <fcntl.h>
#include <filesystem>
#include <fstream>
#include <gtest/gtest.h>
#include <sys/stat.h>
#include <sys/sysmacros.h>
#include <thread>
#include <unistd.h>

namespace kalvero {
namespace {

using testing::CliOutcome;
using testing::CliProcess;
using testing::CliSetup;
using testing::Mentions;
using testing::PatternBytes;
using testing::ReadBytes;
using testing::RunCli;
using testing::WriteBytes;

constexpr std::size_t B = BlockSize;

class HostileOutputTest : public ::testing::Test, protected testing::CliWorkspace {
  protected:
    void SetUp() override {
        WriteBytes(plainPath, plain);
        ASSERT_EQ(RunCli(Args("encode", plainPath, expectedPath)).exitCode, 0);
        coded = ReadBytes(expectedPath);
        std::filesystem::remove(expectedPath);
    }

    std::vector<std::string> Args(const char* command, const std::string& in,
                                  const std::string& out, bool force = false) const {
        return QuietArgs(command, in, out, force);
    }

    // A long input, held still once part of it is read, so that something can happen meanwhile.
    const std::string& LongInput() {
        if (!std::filesystem::exists(longPath)) {
            WriteBytes(longPath, PatternBytes(2000 * B, 8));
        }
        return longPath;
    }

    const std::string plainPath = folder.File("plain");
    const std::string outputPath = folder.File("out");
    const std::string expectedPath = folder.File("expected");
    const std::string longPath = folder.File("long");
    const ByteString plain = PatternBytes(5 * B + 77, 3);
    ByteString coded;
};

// ---- Standard output that is the input -------------------------------------------------------

TEST_F(HostileOutputTest, StandardOutputThatIsTheInputIsRefusedBeforeAnythingIsWritten) {
    struct Case {
        const char* name;
        bool inputFromStandardInput;
        int stdoutFlags;
    };
    const Case cases[] = {
        {"in - 1<>in", false, O_RDWR},
        {"in - >>in", false, O_WRONLY | O_APPEND},
        {"- - <in 1<>in", true, O_RDWR},
        {"- - <in >>in", true, O_WRONLY | O_APPEND},
    };
    for (const Case& c : cases) {
        CliSetup setup;
        setup.stdoutPath = plainPath;
        setup.stdoutFlags = c.stdoutFlags;
        if (c.inputFromStandardInput) {
            setup.stdinPath = plainPath;
        }
        const CliOutcome outcome =
            RunCli(Args("encode", c.inputFromStandardInput ? "-" : plainPath, "-"), setup);
        EXPECT_EQ(outcome.exitCode, 1) << c.name << ": " << outcome.err;
        EXPECT_TRUE(Mentions(outcome.err, "kalvero-cli: Die Standardausgabe ist die "
                                          "Eingabedatei selbst"))
            << c.name << ": " << outcome.err;
        EXPECT_EQ(ReadBytes(plainPath), plain) << c.name;
    }
    // Another file behind standard output is no reason to refuse.
    CliSetup setup;
    setup.stdoutPath = outputPath;
    setup.stdoutFlags = O_RDWR | O_CREAT;
    ASSERT_EQ(RunCli(Args("encode", plainPath, "-"), setup).exitCode, 0);
    EXPECT_EQ(ReadBytes(outputPath), coded);
}

// A standard stream closed at start: "-" fails as not open, and no file the run opens takes
// the stream's place (the input would else be refused as standard output itself).
TEST_F(HostileOutputTest, AClosedStandardStreamIsNoPlaceForAFile) {
    struct Case {
        const char* name;
        std::vector<int> closed;
        std::string input;
        std::string output;
        int exitCode;
        const char* says; // empty: nothing to say
    };
    const Case cases[] = {
        {"stdout closed, output -",
         {STDOUT_FILENO},
         plainPath,
         "-",
         1,
         "In die Standardausgabe konnte nicht geschrieben werden: Die Datei ist nicht "
         "(mehr) geöffnet."},
        {"stdin closed, input -",
         {STDIN_FILENO},
         "-",
         outputPath,
         1,
         "Die Standardeingabe konnte nicht gelesen werden: Die Datei ist nicht (mehr) "
         "geöffnet."},
        {"all closed, named files", {STDIN_FILENO, STDOUT_FILENO}, plainPath, outputPath, 0, ""},
    };
    for (const Case& c : cases) {
        std::filesystem::remove(outputPath);
        CliSetup setup;
        setup.closedStreams = c.closed;
        const CliOutcome outcome = RunCli(Args("encode", c.input, c.output), setup);
        EXPECT_EQ(outcome.exitCode, c.exitCode) << c.name << ": " << outcome.err;
        EXPECT_EQ(outcome.err, *c.says ? "kalvero-cli: " + std::string(c.says) + "\n" : "")
            << c.name;
        EXPECT_EQ(ReadBytes(plainPath), plain) << c.name;
        if (c.exitCode == 0) {
            EXPECT_EQ(ReadBytes(outputPath), coded) << c.name;
        } else {
            EXPECT_FALSE(std::filesystem::exists(outputPath)) << c.name;
        }
    }
}

// ---- A name taken while the run goes on ------------------------------------------------------

TEST_F(HostileOutputTest, ANameTakenDuringTheRunIsNotReplacedWithoutForce) {
    const std::string input = LongInput();
    struct Case {
        const char* name;
        bool secondRun; // else another program writes a file there
        bool force;
    };
    const Case cases[] = {
        {"another_program", false, false},
        {"second_run", true, false},
        {"another_program_with_force", false, true},
    };
    for (const Case& c : cases) {
        std::filesystem::remove(outputPath);
        CliProcess first(Args("encode", input, outputPath, c.force));
        ASSERT_TRUE(first.StopAfterReading(input, 10 * B)) << c.name;
        ASSERT_FALSE(std::filesystem::exists(outputPath)) << c.name;
        ByteString taken = ToByteString("another program's file");
        if (c.secondRun) {
            const CliOutcome second = RunCli(Args("encode", plainPath, outputPath));
            ASSERT_EQ(second.exitCode, 0) << second.err;
            taken = coded;
        } else {
            WriteBytes(outputPath, taken);
        }
        first.Continue();
        const CliOutcome outcome = first.Wait();
        EXPECT_EQ(folder.Entries(), (std::vector<std::string>{"long", "out", "plain", "pw"}))
            << c.name;
        if (c.force) {
            EXPECT_EQ(outcome.exitCode, 0) << c.name << ": " << outcome.err;
            EXPECT_NE(ReadBytes(outputPath), taken) << c.name;
            continue;
        }
        EXPECT_EQ(outcome.exitCode, 1) << c.name << ": " << outcome.err;
        EXPECT_EQ(outcome.err, "kalvero-cli: Die fertige Datei konnte nicht unter dem Namen „" +
                                   outputPath +
                                   "“ abgelegt werden: Eine Datei dieses Namens existiert "
                                   "schon.\n")
            << c.name;
        EXPECT_EQ(ReadBytes(outputPath), taken) << c.name;
    }
}

// ---- Outputs that need consent ----------------------------------------------------------------

TEST_F(HostileOutputTest, WhatWritingWouldDestroyNeedsForceAndNothingIsWrittenThroughNothing) {
    const std::string device = folder.File("device");
    // A block device of a number no driver has: writing to it could only fail.
    const bool haveDevice = ::mknod(device.c_str(), S_IFBLK | 0600, ::makedev(240, 77)) == 0;
    WriteBytes(folder.File("target"), ToByteString("old"));
    std::filesystem::create_symlink("target", folder.File("link"));
    std::filesystem::create_symlink("missing", folder.File("dangling"));
    std::filesystem::create_symlink("loop", folder.File("loop"));
    struct Case {
        std::string output;
        std::string withForce; // what the run with -f says; empty: it succeeds
    };
    std::vector<Case> cases = {
        {folder.File("target"), ""},
        {folder.File("link"), ""},
        {folder.File("dangling"), "ist eine symbolische Verknüpfung, die ins Leere führt; durch "
                                  "sie wird nicht geschrieben."},
        {folder.File("loop"), "Zu viele symbolische Verknüpfungen im Pfad"},
    };
    if (haveDevice) {
        cases.push_back({device, "Das Gerät ist nicht vorhanden"});
    }
    for (const Case& c : cases) {
        const auto entries = folder.Entries();
        const CliOutcome refused = RunCli(Args("encode", plainPath, c.output));
        EXPECT_EQ(refused.exitCode, 1) << c.output << ": " << refused.err;
        EXPECT_EQ(refused.err, "kalvero-cli: Die Datei „" + c.output +
                                   "“ existiert schon; mit -f wird sie ersetzt.\n");
        EXPECT_EQ(folder.Entries(), entries) << c.output;
        EXPECT_EQ(ReadBytes(folder.File("target")), ToByteString("old")) << c.output;

        const CliOutcome forced = RunCli(Args("encode", plainPath, c.output, true));
        if (c.withForce.empty()) {
            EXPECT_EQ(forced.exitCode, 0) << c.output << ": " << forced.err;
            EXPECT_EQ(ReadBytes(folder.File("target")), coded) << c.output;
            WriteBytes(folder.File("target"), ToByteString("old"));
        } else {
            EXPECT_EQ(forced.exitCode, 1) << c.output << ": " << forced.err;
            EXPECT_TRUE(Mentions(forced.err, c.withForce)) << c.output << ": " << forced.err;
            EXPECT_EQ(folder.Entries(), entries) << c.output;
        }
    }
    EXPECT_TRUE(std::filesystem::is_symlink(folder.File("link")));
    // Character devices and FIFOs are written as they are, without a question.
    EXPECT_EQ(RunCli(Args("encode", plainPath, "/dev/null")).exitCode, 0);
}

// ---- Signals ----------------------------------------------------------------------------------

// A FIFO without a reader makes the open wait; Ctrl-C, TERM and HUP still end it.
TEST_F(HostileOutputTest, WaitingForAFifosReaderStaysInterruptible) {
    const std::string fifo = folder.File("fifo");
    ASSERT_EQ(::mkfifo(fifo.c_str(), 0600), 0);
    for (const int signal : {SIGINT, SIGTERM, SIGHUP}) {
        CliSetup setup;
        setup.timeLimit = std::chrono::seconds(10);
        CliProcess run(Args("encode", plainPath, fifo), setup);
        // Until it holds the input open and waits in the FIFO's open.
        while (!run.ReadPosition(plainPath)) {
            std::this_thread::sleep_for(std::chrono::milliseconds(5));
        }
        std::this_thread::sleep_for(std::chrono::milliseconds(100));
        run.Signal(signal);
        const CliOutcome outcome = run.Wait();
        EXPECT_EQ(outcome.signal, signal) << strsignal(signal) << ": " << outcome.err;
    }
    EXPECT_EQ(folder.Entries(), (std::vector<std::string>{"fifo", "plain", "pw"}));
}

// nohup, or a parent that ignores SIGINT: the signal stays ignored and the run goes on.
TEST_F(HostileOutputTest, ASignalIgnoredAtStartStaysIgnored) {
    const std::string input = LongInput();
    for (const int signal : {SIGHUP, SIGINT, SIGTERM, SIGQUIT, SIGUSR1}) {
        std::filesystem::remove(outputPath);
        CliSetup setup;
        setup.ignoredSignals = {signal};
        CliProcess run(Args("encode", input, outputPath), setup);
        ASSERT_TRUE(run.StopAfterReading(input, 10 * B)) << strsignal(signal);
        run.Signal(signal);
        run.Continue();
        const CliOutcome outcome = run.Wait();
        EXPECT_EQ(outcome.exitCode, 0) << strsignal(signal) << ": " << outcome.err;
        EXPECT_EQ(std::filesystem::file_size(outputPath), std::filesystem::file_size(input));
    }
}

// ---- Limits of the process -------------------------------------------------------------------

// ulimit -f: the write fails with EFBIG like on a full disk, instead of SIGXFSZ ending the run
// with its new file half written.
TEST_F(HostileOutputTest, AFileSizeLimitFailsTheRunAndLeavesTheOldFile) {
    for (const bool oldOutput : {false, true}) {
        std::filesystem::remove(outputPath);
        if (oldOutput) {
            WriteBytes(outputPath, ToByteString("old"));
        }
        CliSetup setup;
        setup.limits = {{RLIMIT_FSIZE, 2 * B}};
        const CliOutcome outcome = RunCli(Args("encode", plainPath, outputPath, true), setup);
        EXPECT_EQ(outcome.exitCode, 1) << outcome.err;
        EXPECT_TRUE(Mentions(outcome.err, "Die Datei ist zu groß") ||
                    Mentions(outcome.err, "konnte nicht vollständig geschrieben werden"))
            << outcome.err;
        if (oldOutput) {
            EXPECT_EQ(ReadBytes(outputPath), ToByteString("old"));
        }
        EXPECT_EQ(folder.Entries(), oldOutput ? (std::vector<std::string>{"out", "plain", "pw"})
                                              : (std::vector<std::string>{"plain", "pw"}));
    }
}

#if defined(__SANITIZE_ADDRESS__) || defined(__SANITIZE_THREAD__)
constexpr bool Sanitized = true;
#else
constexpr bool Sanitized = false;
#endif

// A thread that cannot start leaves the run to the threads it has, the calling one at least; on
// a terminal the progress line goes without the thread that would draw its first frame.
TEST_F(HostileOutputTest, ThreadsThatCannotStartLeaveTheRunToTheOthers) {
    if (Sanitized) {
        GTEST_SKIP() << "the leak checker needs a thread of its own at exit";
    }
    CliSetup setup;
    if (const std::optional<std::string> whyNot = testing::WhyNobodyCannotRun()) {
        GTEST_SKIP() << "a process limit binds only users other than root; " << *whyNot;
    }
    setup.asLoneUser = true;
    std::filesystem::permissions(folder.Path(), std::filesystem::perms(0777));
    ::chmod(passwordPath.c_str(), 0644);
    ::chmod(plainPath.c_str(), 0644);
    setup.limits = {{RLIMIT_NPROC, 1}}; // this process alone: no thread starts
    const int master = ::posix_openpt(O_RDWR | O_NOCTTY);
    const bool haveTerminal = master >= 0 && ::grantpt(master) == 0 && ::unlockpt(master) == 0;
    struct Case {
        const char* threads;
        bool onTerminal; // with the progress line
    };
    for (const Case& c : {Case{"4", false}, Case{"64", false}, Case{"1", true}, Case{"4", true}}) {
        if (c.onTerminal && !haveTerminal) {
            continue;
        }
        const std::string name = std::string(c.threads) + (c.onTerminal ? " on a terminal" : "");
        std::filesystem::remove(outputPath);
        std::vector<std::string> args = Args("encode", plainPath, outputPath);
        args.insert(args.begin() + 1, {"--threads", c.threads});
        CliSetup run = setup;
        if (c.onTerminal) {
            std::erase(args, std::string("-q"));
            run.terminal = ::ptsname(master);
            run.errorsOnTerminal = true;
        }
        const CliOutcome outcome = RunCli(args, run);
        EXPECT_EQ(outcome.exitCode, 0) << name << ": " << outcome.err;
        EXPECT_EQ(ReadBytes(outputPath), coded) << name;
    }
    if (master >= 0) {
        ::close(master);
    }
}

// Too little memory: a German message and status 1, never an abort.
TEST_F(HostileOutputTest, TooLittleMemoryEndsWithAMessage) {
    if (Sanitized) {
        GTEST_SKIP() << "a sanitizer needs more address space than any limit here leaves";
    }
    const std::string input = LongInput();
    for (const rlim_t megabytes : {24, 32, 48, 64, 96, 128}) {
        std::filesystem::remove(outputPath);
        CliSetup setup;
        setup.limits = {{RLIMIT_AS, megabytes << 20}};
        std::vector<std::string> args = Args("encode", input, outputPath);
        args.insert(args.begin() + 1, {"--threads", "64"});
        const CliOutcome outcome = RunCli(args, setup);
        const std::string name = std::to_string(megabytes) + " MiB";
        EXPECT_EQ(outcome.signal, 0) << name << ": " << outcome.err;
        if (outcome.exitCode == 0) {
            EXPECT_EQ(std::filesystem::file_size(outputPath), std::filesystem::file_size(input));
            continue;
        }
        EXPECT_EQ(outcome.exitCode, 1) << name << ": " << outcome.err;
        EXPECT_EQ(outcome.err.rfind("kalvero-cli: ", 0), 0u) << name << ": " << outcome.err;
        EXPECT_FALSE(Mentions(outcome.err, "terminate")) << name;
        EXPECT_FALSE(std::filesystem::exists(outputPath)) << name;
    }
}

// An address-space limit that the run's memory fits: ten workers fit 400 000 KiB (each thread's
// malloc arena alone would reserve 64 MiB of it); where fewer fit, the run goes on with those
// and says so once, however many files it codes.
TEST_F(HostileOutputTest, AnAddressSpaceLimitKeepsTheWorkersThatFitAndSaysSoOnce) {
    if (Sanitized) {
        GTEST_SKIP() << "a sanitizer needs more address space than any limit here leaves";
    }
    const std::string first = LongInput();
    const std::string second = folder.File("second");
    std::filesystem::copy_file(first, second);
    const ByteString wholeCoded = [&] {
        EXPECT_EQ(RunCli(Args("encode", first, expectedPath)).exitCode, 0);
        return ReadBytes(expectedPath);
    }();
    const std::string outputs = folder.File("outputs");
    struct Case {
        rlim_t kibibytes;
        bool fewer; // fewer threads than asked for fit
    };
    for (const Case c : {Case{400000, false}, Case{100000, true}, Case{40000, true}}) {
        const std::string name = std::to_string(c.kibibytes) + " KiB";
        std::filesystem::remove_all(outputs);
        std::filesystem::create_directory(outputs);
        CliSetup setup;
        // Each thread's stack is as large as the stack limit, which the shell may have raised.
        setup.limits = {{RLIMIT_AS, c.kibibytes << 10}, {RLIMIT_STACK, 8 << 20}};
        const CliOutcome outcome = RunCli({"encode", "--threads", "10", "--password-file",
                                           passwordPath, "-o", outputs, first, second},
                                          setup);
        EXPECT_EQ(outcome.exitCode, 0) << name << ": " << outcome.err;
        for (const std::string& input : {first, second}) {
            EXPECT_EQ(ReadBytes(outputs + "/" + std::filesystem::path(input).filename().string()),
                      wholeCoded)
                << name;
        }
        std::size_t notes = 0;
        for (std::size_t at = outcome.err.find("Adressraum-Limit"); at != std::string::npos;
             at = outcome.err.find("Adressraum-Limit", at + 1)) {
            ++notes;
        }
        EXPECT_EQ(notes, c.fewer ? 1u : 0u) << name << ": " << outcome.err;
        if (c.fewer) {
            EXPECT_TRUE(Mentions(outcome.err, "statt 10 Threads")) << name << ": " << outcome.err;
        }
    }
}

// ---- Inputs and outputs that are no plain files ------------------------------------------------

TEST_F(HostileOutputTest, FilesOfProcAreCodedToTheirRealEnd) {
    for (const char* input : {"/proc/version", "/proc/cpuinfo"}) {
        std::ifstream stream(input, std::ios::binary);
        const std::string content{std::istreambuf_iterator<char>(stream), {}};
        const std::string back = folder.File("back");
        const CliOutcome encoded = RunCli(Args("encode", input, outputPath, true));
        ASSERT_EQ(encoded.exitCode, 0) << input << ": " << encoded.err;
        const CliOutcome decoded = RunCli(Args("decode", outputPath, back, true));
        ASSERT_EQ(decoded.exitCode, 0) << input << ": " << decoded.err;
        EXPECT_EQ(ReadBytes(back), ByteString(content.begin(), content.end())) << input;
    }
}

TEST_F(HostileOutputTest, ATerminalBehindANameIsRefusedLikeStandardOutput) {
    const int master = ::posix_openpt(O_RDWR | O_NOCTTY);
    if (master < 0 || ::grantpt(master) != 0 || ::unlockpt(master) != 0) {
        GTEST_SKIP() << "no pseudo terminal";
    }
    const std::string terminal = ::ptsname(master);
    for (const std::string& output :
         {std::string("/dev/stdout"), std::string("/dev/tty"), terminal, std::string("-")}) {
        CliSetup setup;
        setup.terminal = terminal;
        const CliOutcome outcome = RunCli(Args("encode", plainPath, output), setup);
        EXPECT_EQ(outcome.exitCode, 2) << output << ": " << outcome.err;
        EXPECT_TRUE(Mentions(outcome.err, "Terminal; bitte in eine Datei oder eine Pipe "
                                          "umleiten."))
            << output << ": " << outcome.err;
    }
    ::close(master);
}

} // namespace
} // namespace kalvero
