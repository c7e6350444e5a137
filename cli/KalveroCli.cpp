#include "KalveroCli.h"

#include "BlockFileCodec.h"
#include "CommandLine.h"
#include "ErrorText.h"
#include "FileError.h"
#include "FileSystem.h"
#include "OutputPlace.h"
#include "PasswordEncoding.h"
#include "PasswordSource.h"
#include "ProgramVersion.h"
#include "ProgressLine.h"
#include "SignalCleanup.h"
#include "Terminal.h"

#include <cerrno>
#include <csignal>
#include <fcntl.h>
#include <iostream>
#include <sys/stat.h>
#include <unistd.h>

namespace kalvero {

namespace {

constexpr const char* standardInputName = "Standardeingabe";
constexpr const char* standardOutputName = "Standardausgabe";

int Fail(int status, const std::string& message) {
    std::cerr << "kalvero-cli: " << message << '\n';
    return status;
}

std::string Quoted(const std::string& path) {
    return "„" + path + "“";
}

// A descriptor of our own for a standard stream, so that closing it leaves the stream alone.
int OwnCopy(int descriptor, const char* name) {
    const int copy = ::fcntl(descriptor, F_DUPFD_CLOEXEC, 3);
    if (copy < 0) {
        throw FileError(FileOperation::Open, name, errno);
    }
    return copy;
}

// nullopt when the output may be written, with `existing` saying whether the run may replace
// what stands there at its end; else the exit status of a refused run.
std::optional<int> RefuseOverwrite(const CommandLine& line, ExistingOutput& existing) {
    existing = line.force ? ExistingOutput::Replace : ExistingOutput::Refuse;
    PosixFileSystem files;
    if (line.force || line.output == "-" || !OutputExists(files, line.output)) {
        return std::nullopt;
    }
    std::optional<Terminal> terminal = Terminal::Open();
    if (!terminal) {
        return Fail(ExitUsage, "Die Datei " + Quoted(line.output) +
                                   " existiert schon; mit -f wird sie ersetzt.");
    }
    const std::optional<std::string> answer =
        terminal->Ask("Datei dieses Namens existiert schon. Überschreiben? (j/n) ");
    if (answer == "j" || answer == "J" || answer == "ja" || answer == "Ja") {
        existing = ExistingOutput::Replace;
        return std::nullopt;
    }
    return Fail(ExitUsage, "Die Datei " + Quoted(line.output) + " wurde nicht überschrieben.");
}

// Opening a FIFO waits for its reader, and that wait must stay open to Ctrl-C: signals are held
// back only while a file of our own may come into being unregistered.
bool OpensWithoutWaiting(const std::string& path) {
    struct stat status {};
    return ::stat(path.c_str(), &status) != 0 || S_ISREG(status.st_mode);
}

int Code(const CommandLine& line) {
    if (line.output == "-" && ::isatty(STDOUT_FILENO)) {
        return Fail(ExitUsage, "Die Ausgabe ginge auf ein Terminal; bitte in eine Datei oder "
                               "eine Pipe umleiten.");
    }
    ExistingOutput existing = ExistingOutput::Refuse;
    if (const std::optional<int> refused = RefuseOverwrite(line, existing)) {
        return *refused;
    }
    // A vanished reader shows as a write error (EPIPE) instead of killing the process, and a
    // file size limit as a full disk (EFBIG) instead of ending it part way.
    std::signal(SIGPIPE, SIG_IGN);
    std::signal(SIGXFSZ, SIG_IGN);
    SignalCleanup cleanup;

    ByteString password;
    try {
        password = PasswordBytes(ObtainPassword(line, cleanup));
    } catch (const PasswordRefused& error) {
        return Fail(ExitUsage, error.what());
    } catch (const PasswordError& error) {
        return Fail(ExitUsage, error.what());
    }

    const std::string outputName = line.output == "-" ? standardOutputName : line.output;
    BlockFileCodec codec;
    if (line.input == "-") {
        codec.AdoptInput(OwnCopy(STDIN_FILENO, standardInputName), standardInputName);
    } else {
        codec.OpenInput(line.input);
    }
    if (line.output == "-") {
        codec.AdoptOutput(OwnCopy(STDOUT_FILENO, standardOutputName), standardOutputName);
    } else {
        std::optional<SignalsHeldBack> held;
        if (OpensWithoutWaiting(line.output)) {
            held.emplace();
        }
        codec.CreateOutput(line.output, OutputMode::ReplaceAtEnd, existing);
        if (const std::optional<TemporaryName> temporary = codec.TemporaryOutput()) {
            cleanup.RegisterTemporaryFile(temporary->folder, temporary->name);
        }
    }

    ProgressLine progress(STDERR_FILENO, !line.quiet && ::isatty(STDERR_FILENO), codec.FileSize(),
                          cleanup);
    try {
        const RunOutcome outcome = codec.RunBlocks(line.direction, password, progress,
                                                   line.threads.value_or(AllHardwareThreads));
        // After the rename the hidden name is gone; a late signal's unlink then finds nothing.
        cleanup.ForgetTemporaryFile();
        progress.Clear();
        if (outcome == RunOutcome::Incomplete) {
            return Fail(ExitFileError, IncompleteOutputText(outputName));
        }
        return ExitDone;
    } catch (const FileError& error) {
        progress.Clear();
        if (error.Operation() != FileOperation::Changed) {
            throw;
        }
        return Fail(ExitFileError,
                    GermanErrorText(error) +
                        (line.output == "-" ? " Was auf der Standardausgabe steht, ist unbrauchbar."
                                            : " Die Ausgabe wurde verworfen."));
    }
}

} // namespace

int RunKalveroCli(std::span<const std::string> arguments) {
    CommandLine line;
    try {
        line = ParseCommandLine(arguments);
    } catch (const UsageError& error) {
        std::cerr << "kalvero-cli: " << error.what() << '\n'
                  << "Aufruf: kalvero-cli encode|decode [OPTIONEN] EINGABE AUSGABE "
                     "(mehr mit --help)\n";
        return ExitUsage;
    }
    switch (line.action) {
    case CommandLine::Action::Help:
        std::cout << HelpText();
        return ExitDone;
    case CommandLine::Action::Version:
        std::cout << "kalvero-cli " << ShortVersion << '\n';
        return ExitDone;
    case CommandLine::Action::Code:
        break;
    }
    try {
        return Code(line);
    } catch (const FileError& error) {
        if (error.Operation() == FileOperation::Open && error.ErrorCode() == ENODEV) {
            return Fail(ExitFileError, GermanErrorText(error) +
                                           " Ein Gerät wird nur über die Standardeingabe („-“) "
                                           "gelesen.");
        }
        if (error.Operation() == FileOperation::ToTerminal) {
            return Fail(ExitUsage, GermanErrorText(error));
        }
        return Fail(ExitFileError, GermanErrorText(error));
    } catch (const std::exception& error) {
        return Fail(ExitFileError, FailureText(error));
    }
}

} // namespace kalvero
