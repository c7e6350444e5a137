// kalvero-cli over several files: "-o FOLDER INPUT..." and "--in-place FILE...", with -r also
// over folders. Every file runs as the two-name form runs one; a failing file does not stop
// the others.
#pragma once

#include "CommandLine.h"

#include <cstdint>
#include <string>
#include <sys/types.h>
#include <vector>

namespace kalvero {

// One step of a run over several files, in the order it is taken.
struct ListedStep {
    enum class Kind { Folder, File };
    Kind kind = Kind::File;
    std::string input;
    std::string output;     // the same as input when coded in place
    std::int64_t size = -1; // of a file; unknown (a pipe) < 0
    mode_t mode = 0;        // of a folder, for its mirror
};

struct FileList {
    std::vector<ListedStep> steps;
    int skipped = 0; // links and special files found in a tree, each said with a note
    int failed = 0;  // inputs that cannot be taken at all, each said
};

// The steps for the inputs of `line`, which codes several files; notes and errors are said
// on standard error as they are found. Touches no file. Throws UsageError for an output
// folder that lies inside an input tree.
FileList ListFiles(const CommandLine& line);

// The whole run: lists, asks the password once (twice when encoding), codes each file, and
// closes with a summary. ExitDone, ExitFileError if any file failed, ExitUsage if the password
// or the line is refused.
int CodeFileList(const CommandLine& line);

} // namespace kalvero
