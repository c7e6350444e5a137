/*
 * Walks a planned tree with a stack of open folders, from a named input down to the folder being
 * worked in. For each step GoTo comes first and leaves the folders the step does not lie in; Enter
 * then pushes a folder, while OpenFile and OutputPlace work from the descriptors of the one on
 * top. Finish empties the stack and must come last, since mirrors get their final bits and are
 * flushed only when they are left. Failures of single entries go to say_, and the walk goes on.
 */
#include "TreeWalk.h"

#include "ErrorText.h"
#include "FileError.h"
#include "FolderSync.h"
#include "SameFile.h"
#include "TreeEntry.h"

#include <cerrno>
#include <fcntl.h>
#include <unistd.h>

namespace kalvero {

namespace {

// Unlike OpenListedFolder, this follows symbolic links in the path the step names, and passes on
// the errno of a failed open unchanged.
FileDescriptor OpenNamedFolder(const PlannedStep& step) {
    FileDescriptor folder(::open(step.input.c_str(), O_RDONLY | O_DIRECTORY | O_CLOEXEC));
    struct stat status {};
    if (folder.IsOpen() &&
        (::fstat(folder.Get(), &status) != 0 || !SameFile(status, step.listed))) {
        errno = ESTALE;
        return FileDescriptor();
    }
    return folder;
}

} // namespace

TreeWalk::TreeWalk(const std::optional<std::string>& outputFolder, Say say)
    : outputFolder_(outputFolder), say_(std::move(say)) {
    if (outputFolder_) {
        output_ =
            FileDescriptor(::open(outputFolder_->c_str(), O_RDONLY | O_DIRECTORY | O_CLOEXEC));
        if (!output_.IsOpen()) {
            throw FileError(FileOperation::Open, *outputFolder_, errno);
        }
    }
}

// Adds to `failed` rather than setting it. With steps 0, 3 and 5 on the stack, a step whose parent
// is 3 leaves only 5. False means that the parent could not be entered, so the step is unreachable
// too.
bool TreeWalk::GoTo(const PlannedStep& step, int& failed) {
    failed += LeaveUpTo(step.parent);
    return step.parent == PlannedStep::Named || (!folders_.empty() && Parent().input.IsOpen());
}

int TreeWalk::Finish() {
    int failed = LeaveUpTo(PlannedStep::Named);
    // Checked after the stack is empty, because leaving an outermost mirror is what sets
    // outputGotNames_.
    if (outputGotNames_ && !Synced(output_.Get(), *outputFolder_)) {
        ++failed;
    }
    return failed;
}

bool TreeWalk::Enter(std::size_t index, const PlannedStep& step, bool reachable) {
    if (!reachable) {
        // Pushed without descriptors so that steps inside it find their parent and turn out
        // unreachable in GoTo. True, as this is no new failure.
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
        say_(errno == ESTALE ? ChangedEntryText(step.input)
                             : GermanFolderErrorText(FileOperation::Open, step.input, errno));
        return false;
    }
    if (outputFolder_ && !MakeMirror(parentMirror, step, folder)) {
        return false;
    }
    // Set last: GoTo takes an open input as the sign that the folder was entered, so one without
    // its mirror keeps its contents from being coded.
    folder.input = std::move(input);
    return true;
}

std::optional<FileDescriptor> TreeWalk::OpenFile(const PlannedStep& step) {
    const bool named = step.parent == PlannedStep::Named;
    // An empty descriptor here is no failure, unlike nullopt: nothing was looked at or opened.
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
            // Checked again on the descriptor, as the name may have been given to another file
            // since fstatat.
            error = errno;
        } else if (::fstat(file.Get(), &status) != 0 || !S_ISREG(status.st_mode) ||
                   !SameFile(status, step.listed)) {
            // O_NONBLOCK was needed only so that the open could not hang on a FIFO put there
            // meanwhile; reads shall block as usual.
            error = ESTALE;
        } else if (::fcntl(file.Get(), F_SETFL, ::fcntl(file.Get(), F_GETFL) & ~O_NONBLOCK) != 0) {
            error = errno;
        }
    }
    if (error == 0) {
        return file;
    }
    say_(MeansChanged(error) ? ChangedEntryText(step.input)
                             : GermanErrorText(FileOperation::Open, step.input, error));
    return std::nullopt;
}

// The descriptor is lent, not handed over: it stays open only until its folder is left. Without an
// output folder the place is beside the input, or -1 and no name for a named input.
std::pair<int, std::string> TreeWalk::OutputPlace(const PlannedStep& step) const {
    const bool named = step.parent == PlannedStep::Named;
    if (!outputFolder_) {
        return named ? std::pair<int, std::string>{-1, ""}
                     : std::pair<int, std::string>{Parent().input.Get(), step.name};
    }
    return {named ? output_.Get() : Parent().mirror.Get(), step.outputName};
}

// The mirror of an input folder in `parent`, made writable for its owner while it is filled,
// or taken if it is a folder already (a link there could lead the outputs elsewhere).
bool TreeWalk::MakeMirror(int parent, const PlannedStep& step, Folder& folder) {
    if (step.outputName.empty()) {
        // The contents go straight into `parent`; a duplicate lets this folder close its own
        // descriptor without closing the parent's.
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
    // A link at the name gives ELOOP or ENOTDIR, depending on how OpenEntry had to open it; both
    // are told as "not a folder".
    const bool noFolder = error == EEXIST || error == ELOOP || error == ENOTDIR;
    say_(GermanFolderErrorText(FileOperation::Create, step.output, noFolder ? ENOTDIR : error) +
         " Was darin liegen sollte, wird nicht codiert.");
    return false;
}

// Leaves the folders that `parent` does not lie in: the number of mirrors that could not be
// finished.
int TreeWalk::LeaveUpTo(std::size_t parent) {
    int failed = 0;
    while (!folders_.empty() && folders_.back().step != parent) {
        // Innermost first, and before pop_back: Leave marks the folder below it on the stack,
        // which must be flushed later than its children.
        failed += Leave(folders_.back()) ? 0 : 1;
        folders_.pop_back();
    }
    return failed;
}

// A mirror made by the run gets the input folder's bits once its files are in; its entries and
// the name that leads to it are flushed to the disk, since a new file is kept only with the
// names on the way to it.
bool TreeWalk::Leave(Folder& folder) {
    if (!folder.mirror.IsOpen()) {
        return true;
    }
    bool finished = true;
    // Takes away only owner bits the input lacks, starting from the bits the mirror really has, so
    // the umask's effect stays. An input of 0555 is made as 0755; here 0700 & ~0555 gives 0200,
    // and 0755 without it is 0555.
    if (folder.made && (folder.mode & S_IRWXU) != S_IRWXU) {
        struct stat status {};
        if (::fstat(folder.mirror.Get(), &status) != 0 ||
            ::fchmod(folder.mirror.Get(), status.st_mode & 07777 & ~(S_IRWXU & ~folder.mode)) !=
                0) {
            say_(GermanFolderErrorText(FileOperation::Permissions, folder.path, errno));
            finished = false;
        }
    }
    if (folder.made || folder.newNames) {
        // Synced stands first so that the flush is tried even when the bits could not be set.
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

// Turns a FileError into a message and false, so that one failed flush does not end the walk.
bool TreeWalk::Synced(int folder, const std::string& path) {
    try {
        SyncFolder(folder, path);
        return true;
    } catch (const FileError& error) {
        say_(GermanErrorText(error));
        return false;
    }
}

} // namespace kalvero
