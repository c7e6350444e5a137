#include "KalveroCli.h"

#include "BlockFileCodec.h"
#include "CommandLine.h"
#include "ErrorText.h"
#include "FileError.h"
#include "FileList.h"
#include "FileSystem.h"
#include "OutputPlace.h"
#include "PasswordEncoding.h"
#include "PasswordSource.h"
#include "ProgramVersion.h"
#include "ProgressLine.h"
#include "SignalCleanup.h"
#include "Terminal.h"
#include "VisibleText.h"

#include <algorithm>
#include <cerrno>
#include <chrono>
#include <csignal>
#include <cstdint>
#include <fcntl.h>
#include <iostream>
#include <sys/stat.h>
#include <sys/sysmacros.h>
#include <unistd.h>

namespace kalvero {

namespace {

constexpr const char* standardInputName = "Standardeingabe";
constexpr const char* standardOutputName = "Standardausgabe";

int Fail(int status, const std::string& message) {
    Say(message);
    return status;
}

// A descriptor of our own for a standard stream, so that closing it leaves the stream alone.
int OwnCopy(int descriptor, const char* name) {
    const int copy = ::fcntl(descriptor, F_DUPFD_CLOEXEC, 3);
    if (copy < 0) {
        throw FileError(FileOperation::Open, name, errno);
    }
    return copy;
}

// Says `error`; a terminal refused as the output is a usage error, anything else a file error.
int FailOnFile(const FileError& error) {
    std::string text = GermanErrorText(error);
    if (error.Operation() == FileOperation::Open && error.ErrorCode() == ENODEV) {
        text += " Ein Gerät wird nur über die Standardeingabe („-“) gelesen.";
    }
    return Fail(error.Operation() == FileOperation::ToTerminal ? ExitUsage : ExitFileError, text);
}

// Nothing or a regular file under the name: a file of our own comes into being there, is
// flushed to disk before it is kept, and opens without waiting. Opening a FIFO waits for its
// reader, and that wait must stay open to Ctrl-C: signals are held back only while a file of
// our own may come into being unregistered.
bool IsRegularOrNew(const std::string& path) {
    struct stat status {};
    return ::stat(path.c_str(), &status) != 0 || S_ISREG(status.st_mode);
}

// Whether `path` is the terminal standard error shows, by its own name or as /dev/tty. Only
// looked up, not opened: opening some devices has effects of its own.
bool NamesTheErrorTerminal(const std::string& path) {
    struct stat named {};
    struct stat error {};
    if (::stat(path.c_str(), &named) != 0 || !S_ISCHR(named.st_mode) ||
        ::fstat(STDERR_FILENO, &error) != 0 || ::isatty(STDERR_FILENO) != 1) {
        return false;
    }
    const dev_t controllingTerminal = makedev(5, 0); // /dev/tty
    return named.st_rdev == error.st_rdev || named.st_rdev == controllingTerminal;
}

// Starting a thread costs more than coding a small file: no more threads than blocks.
unsigned UsefulThreads(unsigned threads, std::int64_t fileSize) {
    if (fileSize < 0) {
        return threads;
    }
    const auto blocks = static_cast<std::uint64_t>(fileSize) / BlockSize + 1;
    return static_cast<unsigned>(std::min<std::uint64_t>(ThreadCount(threads), blocks));
}

int CodeInThisProcess(const FileRun& run, const ByteString& password, ProgressLine& progress,
                      SignalCleanup& cleanup) {
    const std::string outputName = run.output == "-" ? standardOutputName : run.output;
    BlockFileCodec codec;
    if (run.input == "-") {
        codec.AdoptInput(OwnCopy(STDIN_FILENO, standardInputName), standardInputName);
    } else {
        codec.OpenInput(run.input);
    }
    const bool ownFile = run.output != "-" && IsRegularOrNew(run.output);
    if (run.output == "-") {
        codec.AdoptOutput(OwnCopy(STDOUT_FILENO, standardOutputName), standardOutputName);
    } else {
        std::optional<SignalsHeldBack> held;
        if (ownFile) {
            held.emplace();
        }
        // A decoded file may go to a terminal by name as it may by "-".
        codec.CreateOutput(run.output, OutputMode::ReplaceAtEnd, run.existing, FifoReader::WaitFor,
                           run.direction == Direction::Decode ? TerminalOutput::Allow
                                                              : TerminalOutput::Refuse);
        if (const std::optional<TemporaryName> temporary = codec.TemporaryOutput()) {
            cleanup.RegisterTemporaryFile(temporary->folder, temporary->name);
        }
    }

    progress.BeginFile(codec.FileSize(), ownFile);
    try {
        const RunOutcome outcome = codec.RunBlocks(run.direction, password, progress,
                                                   UsefulThreads(run.threads, codec.FileSize()));
        progress.EndFile();
        // After the rename the hidden name is gone; a late signal's unlink then finds nothing.
        cleanup.ForgetTemporaryFile();
        if (outcome == RunOutcome::Incomplete) {
            progress.Clear();
            return Fail(ExitFileError, IncompleteOutputText(outputName));
        }
        return ExitDone;
    } catch (const FileError& error) {
        cleanup.ForgetTemporaryFile();
        if (error.Operation() != FileOperation::Changed) {
            throw;
        }
        progress.Clear();
        return Fail(ExitFileError,
                    GermanErrorText(error) + " " +
                        ChangedInputOutputText(outputName, codec.OutputWrittenDirectly()));
    }
}

// Help or version text that did not reach standard output (a full disk, a closed stream) is no
// success.
int ShownOnStandardOutput() {
    errno = 0;
    if (std::cout.flush()) {
        return ExitDone;
    }
    return Fail(ExitFileError, GermanErrorText(FileOperation::Write, standardOutputName,
                                               errno != 0 ? errno : EIO));
}

// The two-name form: INPUT OUTPUT.
int CodeTwoNames(const CommandLine& line) {
    // A decoded file is often text, worth reading on the screen; coded bytes are not.
    if (line.direction == Direction::Encode && line.output == "-" && ::isatty(STDOUT_FILENO)) {
        return Fail(ExitUsage, "Die Ausgabe ginge auf ein Terminal; bitte in eine Datei oder "
                               "eine Pipe umleiten.");
    }
    const Overwrite overwrite = MayOverwrite(line.output, line.force);
    switch (overwrite) {
    case Overwrite::Free:
    case Overwrite::Allowed:
        break;
    case Overwrite::Declined:
        return Fail(ExitUsage, "Die Datei " + Quoted(line.output) + " wurde nicht überschrieben.");
    case Overwrite::NoOneToAsk:
        return Fail(ExitUsage, "Die Datei " + Quoted(line.output) +
                                   " existiert schon; mit -f wird sie ersetzt.");
    }
    IgnoreWriteSignals();
    SignalCleanup cleanup;
    const std::optional<ByteString> password = RunPassword(line, cleanup);
    if (!password) {
        return ExitUsage;
    }
    // Decoded text on the terminal would run into the line.
    const bool onTheScreen =
        line.output == "-" ? ::isatty(STDOUT_FILENO) == 1 : NamesTheErrorTerminal(line.output);
    ProgressLine progress(STDERR_FILENO, !line.quiet && !onTheScreen && ::isatty(STDERR_FILENO),
                          cleanup);
    const FileRun run{line.direction, line.input, line.output,
                      line.threads.value_or(AllHardwareThreads), Replacing(overwrite)};
    return CodeOneFile(run, *password, progress, cleanup);
}

} // namespace

void IgnoreWriteSignals() {
    std::signal(SIGPIPE, SIG_IGN);
    std::signal(SIGXFSZ, SIG_IGN);
}

void Say(const std::string& message) {
    std::cerr << "kalvero-cli: " << message << std::endl;
}

std::optional<ByteString> RunPassword(const CommandLine& line, SignalCleanup& cleanup) {
    try {
        return PasswordBytes(ObtainPassword(line, cleanup));
    } catch (const PasswordRefused& error) {
        Say(error.what());
    } catch (const PasswordError& error) {
        Say(error.what());
    }
    return std::nullopt;
}

Overwrite MayOverwrite(const std::string& output, bool force, ProgressLine* progress) {
    if (force) {
        return Overwrite::Allowed;
    }
    PosixFileSystem files;
    if (output == "-" || !OutputExists(files, output)) {
        return Overwrite::Free;
    }
    std::optional<Terminal> terminal = Terminal::Open();
    if (!terminal) {
        return Overwrite::NoOneToAsk;
    }
    if (progress != nullptr) {
        progress->Clear();
    }
    const auto asked = std::chrono::steady_clock::now();
    const bool yes = terminal->AskYesOrNo("Die Datei " + Quoted(output) +
                                          " existiert schon. Überschreiben? (j/N) ");
    if (progress != nullptr) {
        progress->LeaveOut(std::chrono::steady_clock::now() - asked);
    }
    return yes ? Overwrite::Allowed : Overwrite::Declined;
}

int CodeOneFile(const FileRun& run, const ByteString& password, ProgressLine& progress,
                SignalCleanup& cleanup) {
    try {
        return CodeInThisProcess(run, password, progress, cleanup);
    } catch (const FileError& error) {
        progress.Clear();
        return FailOnFile(error);
    }
}

int RunKalveroCli(std::span<const std::string> arguments) {
    CommandLine line;
    const auto refuseLine = [](const UsageError& error) {
        Say(error.what());
        std::cerr << UsageLine << '\n';
        return ExitUsage;
    };
    try {
        line = ParseCommandLine(arguments);
    } catch (const UsageError& error) {
        return refuseLine(error);
    }
    switch (line.action) {
    case CommandLine::Action::Help:
        std::cout << HelpText();
        return ShownOnStandardOutput();
    case CommandLine::Action::Version:
        std::cout << "kalvero-cli " << ProgramVersion << '\n';
        return ShownOnStandardOutput();
    case CommandLine::Action::Code:
        break;
    }
    try {
        return line.CodesSeveralFiles() ? CodeFileList(line) : CodeTwoNames(line);
    } catch (const UsageError& error) {
        return refuseLine(error);
    } catch (const FileError& error) {
        return FailOnFile(error);
    } catch (const std::exception& error) {
        return Fail(ExitFileError, FailureText(error));
    }
}

} // namespace kalvero
