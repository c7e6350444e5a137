#include "FileRun.h"

#include "BlockFileCodec.h"
#include "ErrorText.h"
#include "FileError.h"
#include "KalveroCli.h"
#include "Messages.h"
#include "PlanRunner.h"
#include "RandomBytesHint.h"
#include "VisibleText.h"

#include <algorithm>
#include <cerrno>
#include <cstdint>
#include <fcntl.h>
#include <optional>
#include <string>
#include <unistd.h>

namespace kalvero {

namespace {

// A descriptor of our own for a standard stream, so that closing it leaves the stream alone.
int OwnCopy(int descriptor, const std::string& name) {
    const int copy = ::fcntl(descriptor, F_DUPFD_CLOEXEC, 3);
    if (copy < 0) {
        throw FileError(FileOperation::Open, name, errno);
    }
    return copy;
}

// rekey under a mistyped old password would decode each block to random bytes and replace the
// file with those coded anew: its text would be gone. Judged on the first block in memory,
// before the output exists; what is said when the file is left alone. An input not opened yet
// is no regular file and cannot be read twice.
std::optional<std::string> OldPasswordRefusal(const FileRun& run,
                                              std::span<const std::uint8_t> password) {
    if (run.newPassword == nullptr || !run.refuseRandomStart || !run.inputFile.IsOpen()) {
        return std::nullopt;
    }
    const std::optional<ByteString> start = CodedStart(run.inputFile.Get());
    if (!start) {
        throw FileError(FileOperation::Read, run.input, errno);
    }
    if (!start->empty() && start->size() < ShortestJudged) {
        return Quoted(run.input) + " ist zu kurz, um das alte Passwort daran zu prüfen; die "
                                   "Datei bleibt unverändert.";
    }
    if (DecodedStartLooksLikeRandomBytes(*start, password)) {
        return Quoted(run.input) + " sieht nach dem falschen alten Passwort aus; die Datei "
                                   "bleibt unverändert.";
    }
    return std::nullopt;
}

void OpenInput(FileRun& run, BlockFileCodec& codec) {
    if (run.inputFile.IsOpen()) {
        codec.AdoptInput(run.inputFile.Release(), run.input);
    } else if (run.input == "-") {
        codec.AdoptInput(OwnCopy(STDIN_FILENO, StandardInputName), StandardInputName);
    } else {
        codec.OpenInput(run.input);
    }
}

void OpenOutput(const FileRun& run, BlockFileCodec& codec, SignalCleanup& cleanup) {
    if (run.output == "-") {
        codec.AdoptOutput(OwnCopy(STDOUT_FILENO, StandardOutputName), StandardOutputName);
        return;
    }
    OutputRules rules;
    rules.existing = run.existing;
    rules.terminal = TerminalOutputFor(run.direction);
    // A signal removes a hidden name the new file has.
    rules.hiddenName = [&cleanup](const std::optional<TemporaryName>& name) {
        if (name) {
            cleanup.RegisterTemporaryFile(name->folder, name->name);
        } else {
            cleanup.ForgetTemporaryFile();
        }
    };
    if (run.outputFolder >= 0) {
        // Never waits for a FIFO's reader found in a tree.
        rules.reader = FifoReader::MustBeThere;
        codec.CreateOutputAt(run.outputFolder, run.outputName, run.output, rules);
    } else {
        codec.CreateOutput(run.output, rules);
    }
}

// A decode under a wrong password looks like random bytes; the format cannot tell, so this only
// asks. Only for a named file: standard output, a device or a FIFO cannot be read back.
void AskAfterDecode(const FileRun& run, const BlockFileCodec& codec, ProgressLine& progress) {
    if (run.quiet || !DecodedOutputLooksLikeRandomBytes(
                         run.direction, codec.OutputWrittenDirectly(), run.output)) {
        return;
    }
    progress.Clear();
    Say(run.severalFiles ? Quoted(run.output) + ": " + RandomBytesQuestion
                         : std::string(RandomBytesQuestion));
}

int Failed(const FileRun& run, const BlockFileCodec& codec, const FileError& error) {
    if (run.output == "-" && error.Operation() == FileOperation::Write &&
        error.ErrorCode() == EPIPE) {
        throw ReaderGone{};
    }
    if (error.Operation() == FileOperation::Changed) {
        const std::string outputName = run.output == "-" ? StandardOutputName : run.output;
        return Fail(ExitFileError,
                    RunFailureText(error, outputName, codec.OutputWrittenDirectly()));
    }
    return FailOnFile(error);
}

} // namespace

int CodeFile(FileRun& run, std::span<const std::uint8_t> password, ProgressLine& progress,
             SignalCleanup& cleanup) {
    BlockFileCodec codec;
    try {
        if (const std::optional<std::string> refusal = OldPasswordRefusal(run, password)) {
            progress.Clear();
            return Fail(ExitFileError, *refusal);
        }
        OpenInput(run, codec);
        OpenOutput(run, codec, cleanup);
        if (const std::optional<FileId> made = codec.NewOutputFile(); made && run.madeFile) {
            run.madeFile(*made);
        }
        // A new file of our own is flushed to the disk before it is kept.
        progress.BeginFile(codec.FileSize(), !codec.OutputWrittenDirectly());
        const unsigned threads = codec.UsefulThreads(run.threads);
        const RunOutcome outcome =
            run.newPassword != nullptr
                ? codec.ChangePassword(password, *run.newPassword, progress, threads)
                : codec.RunBlocks(run.direction, password, progress, threads);
        progress.EndFile();
        if (outcome == RunOutcome::Incomplete) {
            progress.Clear();
            return Fail(ExitFileError,
                        IncompleteOutputText(run.output == "-" ? StandardOutputName : run.output));
        }
        AskAfterDecode(run, codec, progress);
        return ExitDone;
    } catch (const FileError& error) {
        progress.Clear();
        return Failed(run, codec, error);
    }
}

} // namespace kalvero
