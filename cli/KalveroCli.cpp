#include "KalveroCli.h"

#include "CommandLine.h"
#include "ErrorText.h"
#include "FileError.h"
#include "FilePlan.h"
#include "Messages.h"
#include "PasswordCheck.h"
#include "PlanRunner.h"
#include "ProgramVersion.h"

#include <cerrno>
#include <csignal>
#include <fcntl.h>
#include <iostream>
#include <utility>

namespace kalvero {

namespace {

// Help or version text that did not reach standard output (a full disk, a closed stream) is no
// success. The reason is the errno of the first write that failed, which may come before the
// flush when the text is longer than the stream's buffer.
int ShownOnStandardOutput(const std::string& text) {
    errno = 0;
    std::cout << text;
    if (std::cout.flush()) {
        return ExitDone;
    }
    return Fail(ExitFileError, GermanErrorText(FileOperation::Write, StandardOutputName,
                                               errno != 0 ? errno : EIO));
}

// Ends the process as a program without a handler ends when its reader goes: by SIGPIPE,
// quietly, the status the shell shows as 141.
int EndByBrokenPipe() {
    std::signal(SIGPIPE, SIG_DFL);
    sigset_t pipe;
    sigemptyset(&pipe);
    sigaddset(&pipe, SIGPIPE);
    ::sigprocmask(SIG_UNBLOCK, &pipe, nullptr);
    std::raise(SIGPIPE);
    return ExitFileError; // not reached: the signal ends the process
}

} // namespace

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
    // A descriptor the caller forgot to open is a wrong call, found before any question.
    for (const auto& [option, descriptor] :
         {std::pair{"--password-fd", line.passwordDescriptor},
          std::pair{"--new-password-fd", line.newPasswordDescriptor}}) {
        if (descriptor && ::fcntl(*descriptor, F_GETFD) < 0) {
            return refuseLine(UsageError(std::string(option) + " " + std::to_string(*descriptor) +
                                         ": Dateideskriptor " + std::to_string(*descriptor) +
                                         " ist nicht geöffnet."));
        }
    }
    switch (line.action) {
    case CommandLine::Action::Help:
        return ShownOnStandardOutput(HelpText());
    case CommandLine::Action::Version:
        return ShownOnStandardOutput(VersionText(ProgramVersion, ProgramCopyright));
    case CommandLine::Action::Code:
        break;
    }
    try {
        // Quiet leaves only the errors (and the questions, which are asked on the terminal).
        const PlanNote remark = [&line](Remark kind, const std::string& text) {
            if (kind == Remark::Error || !line.quiet) {
                Say(text);
            }
        };
        if (line.check) {
            return RunCheck(line);
        }
        return RunPlan(line, PlanFiles(line, remark));
    } catch (const ReaderGone&) {
        return EndByBrokenPipe();
    } catch (const UsageError& error) {
        return refuseLine(error);
    } catch (const FileError& error) {
        return FailOnFile(error);
    } catch (const std::exception& error) {
        return Fail(ExitFileError, FailureText(error));
    }
}

} // namespace kalvero
