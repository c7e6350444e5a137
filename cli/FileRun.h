// One file of a kalvero-cli run, coded through the codec: one input to one output ("-": the
// standard streams), the overwrite question settled before.
#pragma once

#include "BlockCoding.h"
#include "BlockFileCodec.h"
#include "ByteString.h"
#include "FileDescriptor.h"
#include "OutputRules.h"
#include "ProgressLine.h"
#include "SameFile.h"
#include "SecretMemory.h"
#include "SignalCleanup.h"

#include <cstdint>
#include <functional>
#include <span>
#include <string>

namespace kalvero {

struct FileRun {
    Direction direction = Direction::Encode;
    std::string input;
    std::string output;
    unsigned threads = DefaultThreads;
    ExistingOutput existing = ExistingOutput::Refuse;
    bool quiet = false;
    bool severalFiles = false; // a hint names the file it is about
    FileDescriptor inputFile;  // the input opened already; else it is opened by its name
    int outputFolder = -1;     // with outputName, the output's place, a link there not followed;
    std::string outputName;    // -1: the output is found by its name, links followed
    // rekey: each block decoded under the run's password is encoded under this one.
    const LockedBytes* newPassword = nullptr;
    // rekey: a file whose start decodes to random-looking bytes is left as it is.
    bool refuseRandomStart = true;
    // Told which new file the output is written to, before the first block is.
    std::function<void(const FileId&)> madeFile;
};

// Codes `run` under `password`, or says why not: ExitDone, ExitFileError (also a rekey refused
// before anything is written, its file untouched), or ExitUsage for a terminal as the output. A
// hidden name the new file has is registered with `cleanup` while it stands. Throws ReaderGone
// when standard output's reader has gone away.
int CodeFile(FileRun& run, std::span<const std::uint8_t> password, ProgressLine& progress,
             SignalCleanup& cleanup);

} // namespace kalvero
