// What a kalvero-cli run codes, in order, before anything is coded: the two-name form is one
// step; "-o FOLDER INPUT..." and "--in-place FILE..." (with -r also over folders) are the
// files named and found below the folders named, each once.
#pragma once

#include "CommandLine.h"
#include "SameFile.h"

#include <cstddef>
#include <cstdint>
#include <functional>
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
    // name from the command line, found by its path.
    std::size_t parent = Named;
    std::string name;
    // The output's name in its folder (the output folder or the parent's mirror); "" for a
    // folder whose mirror is the output folder itself.
    std::string outputName;
    // What was listed, so that an entry swapped meanwhile is known.
    FileId listed;
};

struct FilePlan {
    bool severalFiles = false; // each file counted on the progress line, a summary at the end
    std::vector<PlannedStep> steps;
    int skipped = 0; // links and special files found in a tree, each said with a note
    int failed = 0;  // inputs that cannot be taken at all, each said
};

// Says one note or error found while planning, as it is found. A note (a link skipped, a
// file's other names) changes nothing of the run's success, an error (an input that cannot be
// taken) fails it.
enum class Remark { Note, Error };
using PlanNote = std::function<void(Remark, const std::string&)>;

// The steps for `line`. Lists folders, each entry found from its folder's descriptor, but opens
// no file for reading or writing. Throws UsageError for an output folder that is not there or
// no folder, or that lies inside an input tree; one that cannot be looked at fails the run as
// a file would.
FilePlan PlanFiles(const CommandLine& line, const PlanNote& note);

} // namespace kalvero
