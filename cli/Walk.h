// The folders a kalvero-cli run over several files is in, each opened from the one it lies in:
// the input folder and its mirror. A folder's step enters it, leaving the folders it does not
// lie in.
#pragma once

#include "CommandLine.h"
#include "FileDescriptor.h"
#include "FilePlan.h"
#include "ProgressLine.h"

#include <cstddef>
#include <optional>
#include <string>
#include <sys/stat.h>
#include <utility>
#include <vector>

namespace kalvero {

class Walk {
  public:
    // Throws FileError when the output folder cannot be opened.
    Walk(const CommandLine& line, ProgressLine& progress);
    Walk(const Walk&) = delete;
    Walk& operator=(const Walk&) = delete;

    // Goes to the folder `step` lies in, leaving the others: the mirrors left that could not
    // be finished, each said, are added to `failed`. False when that folder is lost: nothing
    // is read or written below a folder that could not be entered or a mirror that could not
    // be made, lest a link that stands there lead elsewhere.
    [[nodiscard]] bool GoTo(const PlannedStep& step, int& failed);

    // Leaves every folder; the mirrors that could not be finished, each said.
    [[nodiscard]] int Finish();

    // Enters the folder of step `index` (after GoTo, which said whether its parent is
    // `reachable`): false when it is lost, which is said. Below a lost folder it is lost too,
    // counted with its files.
    bool Enter(std::size_t index, const PlannedStep& step, bool reachable);

    // The input of the file `step`, opened and checked to be the regular file listed, or an
    // empty FileDescriptor for a name from the command line that is no regular file (a FIFO, a
    // device), which the codec opens by its name; nullopt after saying that it changed or
    // cannot be opened.
    std::optional<FileDescriptor> OpenFile(const PlannedStep& step);

    // The output of the file `step` as the folder it goes to and its name there, a link there
    // not followed; -1 in place for a name from the command line, whose links are followed.
    std::pair<int, std::string> OutputPlace(const PlannedStep& step) const;

  private:
    struct Folder {
        std::size_t step = PlannedStep::Named;
        std::string path; // of the mirror
        mode_t mode = 0;  // of the input folder
        FileDescriptor input;
        FileDescriptor mirror;
        bool made = false;     // by this run
        bool newNames = false; // a folder was made in it
    };

    const Folder& Parent() const { return folders_.back(); }

    static FileDescriptor OpenNamedFolder(const PlannedStep& step);

    // The mirror of an input folder in `parent`, made writable for its owner while it is
    // filled, or taken if it is a folder already (a link there could lead the outputs
    // elsewhere).
    bool MakeMirror(int parent, const PlannedStep& step, Folder& folder);

    // Leaves the folders that `parent` does not lie in: the number of mirrors that could not
    // be finished.
    int LeaveUpTo(std::size_t parent);

    // A mirror made by the run gets the input folder's bits once its files are in; its entries
    // and the name that leads to it are flushed to the disk, since a new file is kept only
    // with the names on the way to it.
    bool Leave(Folder& folder);

    bool Synced(int folder, const std::string& path);

    const CommandLine& line_;
    ProgressLine& progress_;
    FileDescriptor output_; // the output folder
    bool outputGotNames_ = false;
    std::vector<Folder> folders_;
};

} // namespace kalvero
