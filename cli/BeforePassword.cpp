#include "BeforePassword.h"

#include "ErrorText.h"
#include "FileDescriptor.h"
#include "FileError.h"
#include "Messages.h"
#include "OutputChecks.h"
#include "OutputRules.h"
#include "SameFile.h"
#include "VisibleText.h"

#include <algorithm>
#include <cerrno>
#include <fcntl.h>
#include <string>
#include <sys/stat.h>
#include <unistd.h>

namespace kalvero {

namespace {

// The files the run reads a password from, by device and inode: a named password file (its
// links followed) and whatever a password descriptor is open on.
std::vector<FileId> PasswordFiles(const CommandLine& line) {
    std::vector<FileId> files;
    struct stat status {};
    for (const auto& name : {line.passwordFile, line.newPasswordFile}) {
        if (name && ::stat(name->c_str(), &status) == 0) {
            files.push_back(IdOf(status));
        }
    }
    for (const auto& descriptor : {line.passwordDescriptor, line.newPasswordDescriptor}) {
        if (descriptor && ::fstat(*descriptor, &status) == 0) {
            files.push_back(IdOf(status));
        }
    }
    return files;
}

// Whether the file `step` can be read, as far as can be told without opening it; else said.
bool Readable(const PlannedStep& step) {
    if (::faccessat(AT_FDCWD, step.input.c_str(), R_OK, AT_EACCESS) == 0 || errno != EACCES) {
        // Anything but a refusal shows when the file is opened, said as it is then.
        return true;
    }
    Say(GermanErrorText(FileOperation::Open, step.input, EACCES));
    return false;
}

// Whether an output can be made where `step` puts it; else said. A folder below -o that the
// walk makes first is not there yet: whether it can be made is told when it is.
bool OutputPlaceReady(const CommandLine& line, const PlannedStep& step) {
    try {
        CheckOutputPlace(step.output,
                         line.outputFolder ? LinkAtName::Replaced : LinkAtName::Followed);
        return true;
    } catch (const FileError& error) {
        if (line.recursive && line.outputFolder && error.ErrorCode() == ENOENT) {
            return true;
        }
        Say(error.what());
        return false;
    }
}

// Whether the mirror of the folder `step` can be made where it is not there yet: a folder it
// goes in that takes no new one is said as the walk would say it, before the password. One the
// run makes itself first is not there yet and takes it.
bool MirrorCanBeMade(const PlannedStep& step) {
    struct stat status {};
    if (step.outputName.empty() || ::lstat(step.output.c_str(), &status) == 0) {
        return true;
    }
    const auto slash = step.output.rfind('/');
    const std::string parent = slash == std::string::npos ? "." : step.output.substr(0, slash);
    if (::faccessat(AT_FDCWD, parent.empty() ? "/" : parent.c_str(), W_OK | X_OK, AT_EACCESS) ==
            0 ||
        (errno != EACCES && errno != EROFS)) {
        return true;
    }
    Say(GermanFolderErrorText(FileOperation::Create, step.output, errno) +
        " Was darin liegen sollte, wird nicht codiert.");
    return false;
}

std::optional<Overwrite> SettleFile(const CommandLine& line, const PlannedStep& step,
                                    const std::vector<FileId>& passwordFiles, Tally& tally) {
    if (std::find(passwordFiles.begin(), passwordFiles.end(), step.listed) != passwordFiles.end()) {
        // Coded along, the key would end up coded under itself.
        Say(Quoted(step.input) + " ist eine Passwortdatei dieses Laufs und wird nicht codiert.");
        ++tally.skipped;
        return std::nullopt;
    }
    if (!Readable(step)) {
        ++tally.failed;
        return std::nullopt;
    }
    if (IsItsOwnInput(line, step)) {
        Say(OwnInputText(step));
        ++tally.failed;
        return std::nullopt;
    }
    if (!OutputPlaceReady(line, step)) {
        ++tally.failed;
        return std::nullopt;
    }
    const Overwrite overwrite = Settle(line, step, nullptr);
    if (!MayWrite(overwrite)) {
        ++(overwrite == Overwrite::Declined ? tally.skipped : tally.failed);
        tally.notOverwritten = true;
        return std::nullopt;
    }
    return overwrite;
}

} // namespace

void CheckNamedInput(const std::string& input) {
    if (input == "-") {
        return;
    }
    struct stat status {};
    if (::stat(input.c_str(), &status) != 0) {
        throw FileError(FileOperation::Open, input, errno);
    }
    if (!S_ISREG(status.st_mode)) {
        if (::access(input.c_str(), R_OK) != 0) {
            throw FileError(FileOperation::Open, input, errno);
        }
        return;
    }
    const FileDescriptor file(::open(input.c_str(), O_RDONLY | O_NOCTTY | O_CLOEXEC));
    if (!file.IsOpen()) {
        throw FileError(FileOperation::Open, input, errno);
    }
}

SettledSteps SettleSteps(const CommandLine& line, const FilePlan& plan, Tally& tally) {
    const std::vector<FileId> passwordFiles = PasswordFiles(line);
    SettledSteps settled{std::vector<std::optional<Overwrite>>(plan.steps.size()),
                         std::vector<char>(plan.steps.size(), 0)};
    for (std::size_t index = 0; index < plan.steps.size(); ++index) {
        const PlannedStep& step = plan.steps[index];
        const bool below = step.parent != PlannedStep::Named && settled.foldersRefused[step.parent];
        if (step.kind == PlannedStep::Kind::Folder) {
            if (below) {
                settled.foldersRefused[index] = 1;
            } else if (line.outputFolder && !MirrorCanBeMade(step)) {
                settled.foldersRefused[index] = 1;
                ++tally.failed;
            }
        } else if (below) {
            ++tally.failed;
        } else {
            settled.outputs[index] = SettleFile(line, step, passwordFiles, tally);
        }
    }
    return settled;
}

} // namespace kalvero
