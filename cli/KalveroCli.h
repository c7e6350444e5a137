// kalvero-cli from its arguments to its exit status: parse, ask, open, run, report.
#pragma once

#include "BlockCoding.h"
#include "ByteString.h"
#include "ReplacementFile.h"

#include <optional>
#include <span>
#include <string>

namespace kalvero {

inline constexpr int ExitDone = 0;
inline constexpr int ExitFileError = 1; // also an incomplete output
inline constexpr int ExitUsage = 2;     // also a refused password or overwrite

// `arguments` without the program name; messages go to standard error, help to standard output.
int RunKalveroCli(std::span<const std::string> arguments);

// The pieces of one run that a run over several files repeats for each of them.

class ProgressLine;
class SignalCleanup;

// "kalvero-cli: " and `message` as a line on standard error.
void Say(const std::string& message);

// The run's password as its Windows-1252 bytes, asked or read once; nullopt after saying why
// it was refused.
struct CommandLine;
std::optional<ByteString> RunPassword(const CommandLine& line, SignalCleanup& cleanup);

// A vanished reader shows as a write error (EPIPE) instead of killing the process, and a file
// size limit as a full disk (EFBIG) instead of ending it part way.
void IgnoreWriteSignals();

// Whether an output may be written: nothing stands there that writing would destroy (Free:
// the run then refuses to replace what appears meanwhile), or it may be replaced, with `force`
// or after yes on the terminal. `progress`, if given, is cleared before the question.
enum class Overwrite { Free, Allowed, Declined, NoOneToAsk };
Overwrite MayOverwrite(const std::string& output, bool force, ProgressLine* progress = nullptr);
inline ExistingOutput Replacing(Overwrite overwrite) {
    return overwrite == Overwrite::Allowed ? ExistingOutput::Replace : ExistingOutput::Refuse;
}

// One input to one output ("-": the standard streams), the overwrite question settled: codes
// it, or says why not. ExitDone, ExitFileError, or ExitUsage for a terminal as the output.
struct FileRun {
    Direction direction = Direction::Encode;
    std::string input;
    std::string output;
    unsigned threads = 0;
    ExistingOutput existing = ExistingOutput::Refuse;
};
int CodeOneFile(const FileRun& run, const ByteString& password, ProgressLine& progress,
                SignalCleanup& cleanup);

} // namespace kalvero
