// The folders a run over several files is in, each opened from the one it lies in: the input
// folder and, coding into an output folder, its mirror there. A tree is walked as it was
// planned: an entry swapped meanwhile is not coded, and nothing is read or written below a
// folder that could not be entered or a mirror that could not be made.
#pragma once

#include "FileDescriptor.h"
#include "SeveralFilesPlan.h"

#include <cstddef>
#include <functional>
#include <optional>
#include <string>
#include <sys/stat.h>
#include <utility>
#include <vector>

namespace kalvero {

class TreeWalk {
  public:
    // Says one failure as it is found: a folder that cannot be entered, made or finished, an
    // entry that changed.
    using Say = std::function<void(const std::string&)>;

    // Into `outputFolder` (opened here; throws FileError), or in place when there is none.
    TreeWalk(const std::optional<std::string>& outputFolder, Say say);
    TreeWalk(const TreeWalk&) = delete;
    TreeWalk& operator=(const TreeWalk&) = delete;

    // Goes to the folder `step` lies in, leaving the others: the mirrors left that could not
    // be finished, each said, are added to `failed`. False when that folder is lost.
    [[nodiscard]] bool GoTo(const PlannedStep& step, int& failed);

    // Leaves every folder: the number of mirrors that could not be finished, each said. Every
    // folder the run made, and the output folder it made one in, is flushed to the disk.
    [[nodiscard]] int Finish();

    // Enters the folder of step `index` (after GoTo, which said whether its parent is
    // `reachable`): false when it is lost, which is said. Below a lost folder it is lost too,
    // counted with its files.
    bool Enter(std::size_t index, const PlannedStep& step, bool reachable);

    // The input of the file `step`, opened and checked to be the regular file listed, or an
    // empty FileDescriptor for a name given that is no regular file (a FIFO, a device), which
    // is opened by its name; nullopt after saying that it changed or cannot be opened.
    std::optional<FileDescriptor> OpenFile(const PlannedStep& step);

    // The output of the file `step` as the folder it goes to and its name there, a link there
    // not followed; -1 in place for a name given, whose links are followed.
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
    bool MakeMirror(int parent, const PlannedStep& step, Folder& folder);
    int LeaveUpTo(std::size_t parent);
    bool Leave(Folder& folder);
    bool Synced(int folder, const std::string& path);

    std::optional<std::string> outputFolder_;
    Say say_;
    FileDescriptor output_; // the output folder
    bool outputGotNames_ = false;
    std::vector<Folder> folders_;
};

} // namespace kalvero
