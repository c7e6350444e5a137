#include "Walk.h"

#include "ErrorText.h"
#include "FileError.h"
#include "FolderSync.h"
#include "Messages.h"
#include "SameFile.h"
#include "TreeEntry.h"

#include <cerrno>
#include <fcntl.h>
#include <unistd.h>

namespace kalvero {

Walk::Walk(const CommandLine& line, ProgressLine& progress) : line_(line), progress_(progress) {
    if (line.outputFolder) {
        output_ =
            FileDescriptor(::open(line.outputFolder->c_str(), O_RDONLY | O_DIRECTORY | O_CLOEXEC));
        if (!output_.IsOpen()) {
            throw FileError(FileOperation::Open, *line.outputFolder, errno);
        }
    }
}

bool Walk::GoTo(const PlannedStep& step, int& failed) {
    failed += LeaveUpTo(step.parent);
    return step.parent == PlannedStep::Named || (!folders_.empty() && Parent().input.IsOpen());
}

int Walk::Finish() {
    int failed = LeaveUpTo(PlannedStep::Named);
    if (outputGotNames_ && !Synced(output_.Get(), *line_.outputFolder)) {
        ++failed;
    }
    return failed;
}

bool Walk::Enter(std::size_t index, const PlannedStep& step, bool reachable) {
    if (!reachable) {
        folders_.emplace_back().step = index;
        return true;
    }
    const bool named = step.parent == PlannedStep::Named;
    const int parentInput = named ? AT_FDCWD : Parent().input.Get();
    const int parentMirror = named ? output_.Get() : Parent().mirror.Get();
    Folder& folder = folders_.emplace_back();
    folder.step = index;
    folder.path = step.output;
    folder.mode = step.mode;
    FileDescriptor input =
        named ? OpenNamedFolder(step) : OpenListedFolder(parentInput, step.name, step.listed);
    if (!input.IsOpen()) {
        progress_.Clear();
        Say(errno == ESTALE ? ChangedEntryText(step.input)
                            : GermanFolderErrorText(FileOperation::Open, step.input, errno));
        return false;
    }
    if (!line_.inPlace && !MakeMirror(parentMirror, step, folder)) {
        return false;
    }
    folder.input = std::move(input);
    return true;
}

std::optional<FileDescriptor> Walk::OpenFile(const PlannedStep& step) {
    const bool named = step.parent == PlannedStep::Named;
    if (named && step.size < 0) {
        return FileDescriptor();
    }
    const int folder = named ? AT_FDCWD : Parent().input.Get();
    const std::string& name = named ? step.input : step.name;
    // Looked at before it is opened, as opening a device has effects of its own.
    struct stat status {};
    FileDescriptor file;
    int error = 0;
    if (::fstatat(folder, name.c_str(), &status, named ? 0 : AT_SYMLINK_NOFOLLOW) != 0) {
        error = errno;
    } else if (!S_ISREG(status.st_mode) || !SameFile(status, step.listed)) {
        error = ESTALE;
    } else {
        file = FileDescriptor(
            named ? ::open(name.c_str(), O_RDONLY | O_NONBLOCK | O_NOCTTY | O_CLOEXEC)
                  : OpenEntry(folder, name, O_RDONLY));
        if (!file.IsOpen()) {
            error = errno;
        } else if (::fstat(file.Get(), &status) != 0 || !S_ISREG(status.st_mode) ||
                   !SameFile(status, step.listed)) {
            error = ESTALE;
        } else if (::fcntl(file.Get(), F_SETFL, ::fcntl(file.Get(), F_GETFL) & ~O_NONBLOCK) != 0) {
            error = errno;
        }
    }
    if (error == 0) {
        return file;
    }
    progress_.Clear();
    Say(MeansChanged(error) ? ChangedEntryText(step.input)
                            : GermanErrorText(FileOperation::Open, step.input, error));
    return std::nullopt;
}

std::pair<int, std::string> Walk::OutputPlace(const PlannedStep& step) const {
    const bool named = step.parent == PlannedStep::Named;
    if (line_.inPlace) {
        return named ? std::pair<int, std::string>{-1, ""}
                     : std::pair<int, std::string>{Parent().input.Get(), step.name};
    }
    return {named ? output_.Get() : Parent().mirror.Get(), step.outputName};
}

FileDescriptor Walk::OpenNamedFolder(const PlannedStep& step) {
    FileDescriptor folder(::open(step.input.c_str(), O_RDONLY | O_DIRECTORY | O_CLOEXEC));
    struct stat status {};
    if (folder.IsOpen() &&
        (::fstat(folder.Get(), &status) != 0 || !SameFile(status, step.listed))) {
        errno = ESTALE;
        return FileDescriptor();
    }
    return folder;
}

bool Walk::MakeMirror(int parent, const PlannedStep& step, Folder& folder) {
    if (step.outputName.empty()) {
        folder.mirror = FileDescriptor(::fcntl(parent, F_DUPFD_CLOEXEC, 0));
        return folder.mirror.IsOpen();
    }
    folder.made = ::mkdirat(parent, step.outputName.c_str(), step.mode | S_IRWXU) == 0;
    int error = folder.made ? 0 : errno;
    if (error == 0 || error == EEXIST) {
        folder.mirror = FileDescriptor(OpenEntry(parent, step.outputName, O_RDONLY | O_DIRECTORY));
        error = folder.mirror.IsOpen() ? 0 : errno;
    }
    if (error == 0) {
        return true;
    }
    progress_.Clear();
    const bool noFolder = error == EEXIST || error == ELOOP || error == ENOTDIR;
    Say(GermanFolderErrorText(FileOperation::Create, step.output, noFolder ? ENOTDIR : error) +
        " Was darin liegen sollte, wird nicht codiert.");
    return false;
}

int Walk::LeaveUpTo(std::size_t parent) {
    int failed = 0;
    while (!folders_.empty() && folders_.back().step != parent) {
        failed += Leave(folders_.back()) ? 0 : 1;
        folders_.pop_back();
    }
    return failed;
}

bool Walk::Leave(Folder& folder) {
    if (!folder.mirror.IsOpen()) {
        return true;
    }
    bool finished = true;
    if (folder.made && (folder.mode & S_IRWXU) != S_IRWXU) {
        struct stat status {};
        if (::fstat(folder.mirror.Get(), &status) != 0 ||
            ::fchmod(folder.mirror.Get(), status.st_mode & 07777 & ~(S_IRWXU & ~folder.mode)) !=
                0) {
            progress_.Clear();
            Say(GermanFolderErrorText(FileOperation::Permissions, folder.path, errno));
            finished = false;
        }
    }
    if (folder.made || folder.newNames) {
        finished = Synced(folder.mirror.Get(), folder.path) && finished;
    }
    if (folder.made) {
        if (folders_.size() > 1) {
            folders_[folders_.size() - 2].newNames = true;
        } else {
            outputGotNames_ = true;
        }
    }
    return finished;
}

bool Walk::Synced(int folder, const std::string& path) {
    try {
        SyncFolder(folder, path);
        return true;
    } catch (const FileError& error) {
        progress_.Clear();
        Say(GermanErrorText(error));
        return false;
    }
}

} // namespace kalvero
