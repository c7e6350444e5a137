// What a run over several files codes, in order, before anything is coded: the files named and
// (with recursive) those found below the folders named, each once, coded into an output folder
// that mirrors the folders' trees or each in place. Both front ends plan their runs so.
#pragma once

#include "SameFile.h"

#include <cstddef>
#include <cstdint>
#include <functional>
#include <optional>
#include <stdexcept>
#include <string>
#include <sys/types.h>
#include <vector>

namespace kalvero {

// One step of a run, in the order it is taken. A folder comes before what lies in it.
struct PlannedStep {
    static constexpr std::size_t Named = static_cast<std::size_t>(-1);

    enum class Kind { Folder, File };
    Kind kind = Kind::File;
    std::string input;      // "-" is standard input
    std::string output;     // "-" is standard output; the same as input when coded in place
    std::int64_t size = -1; // of a regular file; else (a pipe, a device) < 0
    mode_t mode = 0;        // of a folder, for its mirror
    // Where it was found: the step of the folder it lies in and its name there; Named for a
    // name given by the user, found by its path.
    std::size_t parent = Named;
    std::string name;
    // The output's name in its folder (the output folder or the parent's mirror); "" for a
    // folder whose mirror is the output folder itself.
    std::string outputName;
    // What was listed, so that an entry swapped meanwhile is known.
    FileId listed;
};

struct FilePlan {
    bool severalFiles = false; // each file counted on the way, a summary at the end
    std::vector<PlannedStep> steps;
    int skipped = 0; // links and special files found in a tree, each said with a note
    int failed = 0;  // inputs that cannot be taken at all, each said
};

// Says one note or error found while planning, as it is found. A note (a file's other names)
// or a skip (a link or a special file in a tree) changes nothing of the run's success, an error
// (an input that cannot be taken) fails it.
enum class Remark { Note, Skip, Error };
using PlanNote = std::function<void(Remark, const std::string&)>;

struct SeveralFilesRequest {
    std::vector<std::string> inputs;
    // Each input coded into this folder, which exists; none: each coded in place.
    std::optional<std::string> outputFolder;
    bool recursive = false; // inputs may be folders, taken with every file below them
};

// A request that cannot be planned at all (the output folder lies inside an input tree);
// what() is a German message.
class PlanRefused : public std::runtime_error {
  public:
    using std::runtime_error::runtime_error;
};

// The steps for `request`. Lists folders, each entry found from its folder's descriptor, but
// opens no file for reading or writing. A name given is followed if it is a link; in a tree,
// links and special files are skipped with a note. Throws PlanRefused.
FilePlan PlanSeveralFiles(const SeveralFilesRequest& request, const PlanNote& note);

} // namespace kalvero
