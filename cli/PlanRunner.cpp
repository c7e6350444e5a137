#include "PlanRunner.h"

#include "BlockFileCodec.h"
#include "ErrorText.h"
#include "FileError.h"
#include "KalveroCli.h"
#include "Messages.h"
#include "OutputRules.h"
#include "PasswordEncoding.h"
#include "PasswordSource.h"
#include "ProgressLine.h"
#include "RandomBytesHint.h"
#include "SameFile.h"
#include "SecretMemory.h"
#include "SignalCleanup.h"
#include "Terminal.h"
#include "VisibleText.h"

#include <algorithm>
#include <cerrno>
#include <chrono>
#include <csignal>
#include <cstdint>
#include <fcntl.h>
#include <optional>
#include <sys/stat.h>
#include <sys/sysmacros.h>
#include <unistd.h>
#include <vector>

namespace kalvero {

namespace {

// A vanished reader shows as a write error (EPIPE) instead of killing the process, and a file
// size limit as a full disk (EFBIG) instead of ending it part way.
void IgnoreWriteSignals() {
    std::signal(SIGPIPE, SIG_IGN);
    std::signal(SIGXFSZ, SIG_IGN);
}

// The run's password as its Windows-1252 bytes, asked or read once; nullopt after saying why
// it was refused.
std::optional<ByteString> RunPassword(const CommandLine& line, SignalCleanup& cleanup) {
    try {
        std::string password = ObtainPassword(line, cleanup);
        const WipedAtExit wiped(password);
        if (password.empty() && !line.quiet) {
            // The file is then as good as open to anyone who knows the program.
            Say("Das Passwort ist leer; es wird das eingebaute Standardpasswort verwendet.");
        }
        return PasswordBytes(password);
    } catch (const PasswordRefused& error) {
        Say(error.what());
    } catch (const PasswordError& error) {
        Say(error.what());
    }
    return std::nullopt;
}

// Whether an output may be written: nothing stands there that writing would destroy (Free:
// the run then refuses to replace what appears meanwhile), or it may be replaced, with `force`
// or after yes on the terminal. `progress`, if given, is cleared before the question.
enum class Overwrite { Free, Allowed, Declined, NoOneToAsk };

Overwrite MayOverwrite(const std::string& output, bool force, ProgressLine* progress) {
    if (force) {
        return Overwrite::Allowed;
    }
    if (output == "-" || !OutputNeedsConsent(output)) {
        return Overwrite::Free;
    }
    std::optional<Terminal> terminal = Terminal::Open();
    if (!terminal) {
        return Overwrite::NoOneToAsk;
    }
    if (progress != nullptr) {
        progress->Clear();
    }
    const auto asked = std::chrono::steady_clock::now();
    const bool yes = terminal->AskYesOrNo("Die Datei " + Quoted(output) +
                                          " existiert schon. Überschreiben? (j/N) ");
    if (progress != nullptr) {
        progress->LeaveOut(std::chrono::steady_clock::now() - asked);
    }
    return yes ? Overwrite::Allowed : Overwrite::Declined;
}

// MayOverwrite for the output of `step`, with the sentence for a refusal said. In place, the
// file itself is to be replaced: no question.
Overwrite Settle(const CommandLine& line, const PlannedStep& step, ProgressLine* progress) {
    const Overwrite overwrite =
        line.inPlace ? Overwrite::Allowed : MayOverwrite(step.output, line.force, progress);
    if (overwrite == Overwrite::Declined || overwrite == Overwrite::NoOneToAsk) {
        if (progress != nullptr) {
            progress->Clear();
        }
        Say("Die Datei " + Quoted(step.output) +
            (overwrite == Overwrite::Declined ? " wurde nicht überschrieben."
                                              : " existiert schon; mit -f wird sie ersetzt."));
    }
    return overwrite;
}

// Whether the output of `step` is its input, by the files themselves (a second name, a hard
// link): replacing it is what --in-place is for, and a slip of the hand elsewhere.
bool IsItsOwnInput(const CommandLine& line, const PlannedStep& step) {
    struct stat input {};
    struct stat output {};
    return !line.inPlace && step.input != "-" && step.output != "-" &&
           ::stat(step.input.c_str(), &input) == 0 && ::stat(step.output.c_str(), &output) == 0 &&
           SameFile(input, output);
}

std::string OwnInputText(const PlannedStep& step) {
    return Quoted(step.output) + " ist die Eingabe selbst; dafür gibt es --in-place.";
}

bool MayWrite(Overwrite overwrite) {
    return overwrite == Overwrite::Free || overwrite == Overwrite::Allowed;
}

// A descriptor of our own for a standard stream, so that closing it leaves the stream alone.
int OwnCopy(int descriptor, const std::string& name) {
    const int copy = ::fcntl(descriptor, F_DUPFD_CLOEXEC, 3);
    if (copy < 0) {
        throw FileError(FileOperation::Open, name, errno);
    }
    return copy;
}

// Whether `path` is the terminal standard error shows, by its own name or as /dev/tty. Only
// looked up, not opened: opening some devices has effects of its own.
bool NamesTheErrorTerminal(const std::string& path) {
    struct stat named {};
    struct stat error {};
    if (::stat(path.c_str(), &named) != 0 || !S_ISCHR(named.st_mode) ||
        ::fstat(STDERR_FILENO, &error) != 0 || ::isatty(STDERR_FILENO) != 1) {
        return false;
    }
    const dev_t controllingTerminal = makedev(5, 0); // /dev/tty
    return named.st_rdev == error.st_rdev || named.st_rdev == controllingTerminal;
}

// Starting a thread costs more than coding a small file: no more threads than blocks.
unsigned UsefulThreads(unsigned threads, std::int64_t fileSize) {
    if (fileSize < 0) {
        return threads;
    }
    const auto blocks = static_cast<std::uint64_t>(fileSize) / BlockSize + 1;
    return static_cast<unsigned>(std::min<std::uint64_t>(ThreadCount(threads), blocks));
}

// One input to one output ("-": the standard streams), the overwrite question settled.
struct FileRun {
    Direction direction = Direction::Encode;
    std::string input;
    std::string output;
    unsigned threads = 0;
    ExistingOutput existing = ExistingOutput::Refuse;
    bool quiet = false;
    bool severalFiles = false; // a hint names the file it is about
};

// A decode under a wrong password looks like random bytes; the format cannot tell, so this only
// asks. Only for a named file: standard output, a device or a FIFO cannot be read back.
void AskAfterDecode(const FileRun& run, const BlockFileCodec& codec, ProgressLine& progress) {
    if (run.quiet || run.direction != Direction::Decode || codec.OutputWrittenDirectly() ||
        !FileLooksLikeRandomBytes(run.output)) {
        return;
    }
    progress.Clear();
    Say(run.severalFiles ? Quoted(run.output) + ": " + RandomBytesQuestion
                         : std::string(RandomBytesQuestion));
}

// Codes `run`, or says why not: ExitDone, ExitFileError, or ExitUsage for a terminal as the
// output.
int CodeFile(const FileRun& run, const ByteString& password, ProgressLine& progress,
             SignalCleanup& cleanup) {
    const std::string outputName = run.output == "-" ? StandardOutputName : run.output;
    BlockFileCodec codec;
    try {
        if (run.input == "-") {
            codec.AdoptInput(OwnCopy(STDIN_FILENO, StandardInputName), StandardInputName);
        } else {
            codec.OpenInput(run.input);
        }
        if (run.output == "-") {
            codec.AdoptOutput(OwnCopy(STDOUT_FILENO, StandardOutputName), StandardOutputName);
        } else {
            OutputRules rules;
            rules.existing = run.existing;
            // A decoded file may go to a terminal by name as it may by "-".
            rules.terminal =
                run.direction == Direction::Decode ? TerminalOutput::Allow : TerminalOutput::Refuse;
            // A signal removes a hidden name the new file has.
            rules.hiddenName = [&cleanup](const std::optional<TemporaryName>& name) {
                if (name) {
                    cleanup.RegisterTemporaryFile(name->folder, name->name);
                } else {
                    cleanup.ForgetTemporaryFile();
                }
            };
            codec.CreateOutput(run.output, rules);
        }

        // A new file of our own is flushed to the disk before it is kept.
        progress.BeginFile(codec.FileSize(), !codec.OutputWrittenDirectly());
        const RunOutcome outcome = codec.RunBlocks(run.direction, password, progress,
                                                   UsefulThreads(run.threads, codec.FileSize()));
        progress.EndFile();
        if (outcome == RunOutcome::Incomplete) {
            progress.Clear();
            return Fail(ExitFileError, IncompleteOutputText(outputName));
        }
        AskAfterDecode(run, codec, progress);
        return ExitDone;
    } catch (const FileError& error) {
        progress.Clear();
        if (run.output == "-" && error.Operation() == FileOperation::Write &&
            error.ErrorCode() == EPIPE) {
            throw ReaderGone{};
        }
        if (error.Operation() == FileOperation::Changed) {
            return Fail(ExitFileError,
                        GermanErrorText(error) + " " +
                            ChangedInputOutputText(outputName, codec.OutputWrittenDirectly()));
        }
        return FailOnFile(error);
    }
}

// The mirror of an input folder: made with at most the input folder's permissions, or taken
// if it is a folder already (a link there could lead the outputs elsewhere).
bool MakeFolder(const PlannedStep& step, ProgressLine& progress) {
    if (::mkdir(step.output.c_str(), step.mode) == 0) {
        return true;
    }
    const int error = errno;
    struct stat existing {};
    if (error == EEXIST && ::lstat(step.output.c_str(), &existing) == 0 &&
        S_ISDIR(existing.st_mode)) {
        return true;
    }
    progress.Clear();
    Say(GermanFolderErrorText(FileOperation::Create, step.output,
                              error == EEXIST ? ENOTDIR : error) +
        " Was darin liegen sollte, wird nicht codiert.");
    return false;
}

std::string Summary(Direction direction, int done, int skipped, int failed) {
    std::string text = std::to_string(done) + (done == 1 ? " Datei " : " Dateien ") +
                       (direction == Direction::Encode ? "verschlüsselt" : "entschlüsselt");
    if (skipped > 0) {
        text += ", " + std::to_string(skipped) + " übersprungen";
    }
    if (failed > 0) {
        text += ", " + std::to_string(failed) + " gescheitert";
    }
    return text + ".";
}

// Decoded text on the terminal would run into the line.
bool OnTheScreen(const std::string& output) {
    return output == "-" ? ::isatty(STDOUT_FILENO) == 1 : NamesTheErrorTerminal(output);
}

// What a run over several files has done so far.
struct Tally {
    int done = 0;
    int skipped = 0;
    int failed = 0;
    bool notOverwritten = false; // an output kept, skipped as the answer asked: no success
};

// The password, the progress line and each step in turn: the status of the last file coded,
// or nullopt when the password was refused. `settled`: the two-name form's overwrite, settled
// before.
std::optional<int> RunSteps(const CommandLine& line, const FilePlan& plan,
                            std::optional<Overwrite> settled, Tally& tally) {
    IgnoreWriteSignals();
    SignalCleanup cleanup;
    std::optional<ByteString> password = RunPassword(line, cleanup);
    if (!password) {
        return std::nullopt;
    }
    const WipedAtExit wiped(*password);
    int files = 0;
    std::int64_t whole = 0; // unknown (-1) once a file's size is
    for (const PlannedStep& step : plan.steps) {
        if (step.kind == PlannedStep::Kind::File) {
            ++files;
            whole = whole < 0 || step.size < 0 ? -1 : whole + step.size;
        }
    }
    const bool onTheScreen = !plan.severalFiles && OnTheScreen(plan.steps.front().output);
    ProgressLine progress(STDERR_FILENO, !line.quiet && !onTheScreen && ::isatty(STDERR_FILENO),
                          cleanup, files, whole);
    int status = ExitDone;
    int number = 0;
    std::int64_t before = 0;
    // Mirrors that could not be made: nothing is written below them, lest a link that
    // stands there lead the outputs elsewhere.
    std::vector<std::string> lost;
    for (const PlannedStep& step : plan.steps) {
        const bool below = std::any_of(lost.begin(), lost.end(), [&](const std::string& l) {
            return step.output.starts_with(l + "/");
        });
        if (step.kind == PlannedStep::Kind::Folder) {
            if (!below && !MakeFolder(step, progress)) {
                lost.push_back(step.output);
                ++tally.failed;
            }
            continue;
        }
        progress.NextFile(++number, step.input, before);
        before += std::max<std::int64_t>(step.size, 0);
        if (below) {
            ++tally.failed;
            continue;
        }
        if (IsItsOwnInput(line, step)) {
            progress.Clear();
            Say(OwnInputText(step));
            ++tally.failed;
            continue;
        }
        const Overwrite overwrite = settled ? *settled : Settle(line, step, &progress);
        if (!MayWrite(overwrite)) {
            ++(overwrite == Overwrite::Declined ? tally.skipped : tally.failed);
            tally.notOverwritten = true;
            continue;
        }
        const FileRun run{line.direction,
                          step.input,
                          step.output,
                          line.threads.value_or(AllHardwareThreads),
                          overwrite == Overwrite::Allowed ? ExistingOutput::Replace
                                                          : ExistingOutput::Refuse,
                          line.quiet,
                          plan.severalFiles};
        status = CodeFile(run, *password, progress, cleanup);
        ++(status == ExitDone ? tally.done : tally.failed);
    }
    return status;
}

} // namespace

int RunPlan(const CommandLine& line, const FilePlan& plan) {
    if (!plan.severalFiles) {
        const PlannedStep& step = plan.steps.front();
        // A decoded file is often text, worth reading on the screen; coded bytes are not.
        if (line.direction == Direction::Encode && step.output == "-" && ::isatty(STDOUT_FILENO)) {
            return Fail(ExitUsage, "Die Ausgabe ginge auf ein Terminal; bitte in eine Datei oder "
                                   "eine Pipe umleiten.");
        }
        if (IsItsOwnInput(line, step)) {
            return Fail(ExitUsage, OwnInputText(step));
        }
        // Settled before the password is asked.
        const Overwrite overwrite = Settle(line, step, nullptr);
        if (!MayWrite(overwrite)) {
            return ExitFileError;
        }
        Tally tally;
        return RunSteps(line, plan, overwrite, tally).value_or(ExitUsage);
    }
    Tally tally{0, plan.skipped, plan.failed};
    const bool anyFile = std::any_of(plan.steps.begin(), plan.steps.end(), [](const auto& s) {
        return s.kind == PlannedStep::Kind::File;
    });
    if (anyFile && !RunSteps(line, plan, std::nullopt, tally)) {
        return ExitUsage;
    }
    if (!line.quiet) {
        Say(Summary(line.direction, tally.done, tally.skipped, tally.failed));
    }
    return tally.failed > 0 || tally.notOverwritten ? ExitFileError : ExitDone;
}

} // namespace kalvero
