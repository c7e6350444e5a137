#include "KalveroCli.h"

#include "BlockFileCodec.h"
#include "CommandLine.h"
#include "ErrorText.h"
#include "FileError.h"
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

// nullopt when the output may be written; else the exit status of a refused run.
std::optional<int> RefuseOverwrite(const CommandLine& line) {
    struct stat existing {};
    if (line.force || line.output == "-" || ::stat(line.output.c_str(), &existing) != 0 ||
        !S_ISREG(existing.st_mode)) {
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
        return std::nullopt;
    }
    return Fail(ExitUsage, "Die Datei " + Quoted(line.output) + " wurde nicht überschrieben.");
}

int Code(const CommandLine& line) {
    if (line.output == "-" && ::isatty(STDOUT_FILENO)) {
        return Fail(ExitUsage, "Die Ausgabe ginge auf ein Terminal; bitte in eine Datei oder "
                               "eine Pipe umleiten.");
    }
    if (const std::optional<int> refused = RefuseOverwrite(line)) {
        return *refused;
    }
    // A vanished reader shows as a write error (EPIPE) instead of killing the process.
    std::signal(SIGPIPE, SIG_IGN);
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
        const SignalsHeldBack held;
        codec.CreateOutput(line.output, OutputMode::ReplaceAtEnd);
        if (const std::optional<std::string> temporary = codec.TemporaryOutputPath()) {
            cleanup.RegisterTemporaryFile(*temporary);
        }
    }

    ProgressLine progress(STDERR_FILENO, !line.quiet && ::isatty(STDERR_FILENO), codec.FileSize(),
                          cleanup);
    try {
        const RunOutcome outcome = codec.RunBlocks(line.direction, password, progress,
                                                   line.threads.value_or(AllHardwareThreads));
        // After the rename the old name is gone; a late signal's unlink then finds nothing.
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
        return Fail(ExitFileError, GermanErrorText(error));
    }
}

} // namespace kalvero
