#include "PlanRunner.h"

#include "BlockFileCodec.h"
#include "ErrorText.h"
#include "FileDescriptor.h"
#include "FileError.h"
#include "FolderSync.h"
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
#include "SignalsHeld.h"
#include "Terminal.h"
#include "TreeEntry.h"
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
#include <tuple>
#include <unistd.h>
#include <utility>
#include <vector>

namespace kalvero {

namespace {

// A vanished reader shows as a write error (EPIPE) instead of killing the process, and a file
// size limit as a full disk (EFBIG) instead of ending it part way.
void IgnoreWriteSignals() {
    std::signal(SIGPIPE, SIG_IGN);
    std::signal(SIGXFSZ, SIG_IGN);
}

// The run's password (or for rekey with `fresh`, the new one) as its Windows-1252 bytes,
// asked or read once; nullopt after saying why it was refused.
std::optional<ByteString> RunPassword(const CommandLine& line, SignalCleanup& cleanup,
                                      bool fresh = false) {
    try {
        std::string password =
            fresh ? ObtainNewPassword(line, cleanup) : ObtainPassword(line, cleanup);
        const WipedAtExit wiped(password);
        if (password.empty() && !line.quiet) {
            // The file is then as good as open to anyone who knows the program.
            const char* which = !line.rekey ? "Das" : fresh ? "Das neue" : "Das alte";
            Say(std::string(which) +
                " Passwort ist leer; es wird das eingebaute Standardpasswort verwendet.");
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

// Starting a thread costs more than coding a small file: no more threads than blocks, where
// the size tells how many.
unsigned UsefulThreads(unsigned threads, std::int64_t fileSize) {
    const unsigned count = ThreadCount(threads);
    if (fileSize < 0) {
        return count;
    }
    const auto blocks = static_cast<std::uint64_t>(fileSize) / BlockSize + 1;
    return static_cast<unsigned>(std::min<std::uint64_t>(count, blocks));
}

// One input to one output ("-": the standard streams), the overwrite question settled.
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
    const ByteString* newPassword = nullptr;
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
int CodeFile(FileRun& run, const ByteString& password, ProgressLine& progress,
             SignalCleanup& cleanup) {
    const std::string outputName = run.output == "-" ? StandardOutputName : run.output;
    BlockFileCodec codec;
    try {
        if (run.inputFile.IsOpen()) {
            codec.AdoptInput(run.inputFile.Release(), run.input);
        } else if (run.input == "-") {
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
            if (run.outputFolder >= 0) {
                // Never waits for a FIFO's reader found in a tree.
                rules.reader = FifoReader::MustBeThere;
                codec.CreateOutputAt(run.outputFolder, run.outputName, run.output, rules);
            } else {
                codec.CreateOutput(run.output, rules);
            }
        }

        // A new file of our own is flushed to the disk before it is kept.
        progress.BeginFile(codec.FileSize(), !codec.OutputWrittenDirectly());
        const unsigned threads = UsefulThreads(run.threads, codec.FileSize());
        const RunOutcome outcome =
            run.newPassword != nullptr
                ? codec.ChangePassword(password, *run.newPassword, progress, threads)
                : codec.RunBlocks(run.direction, password, progress, threads);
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

// The folders a run over several files is in, each opened from the one it lies in: the input
// folder and its mirror. A folder's step enters it, leaving the folders it does not lie in.
class Walk {
  public:
    Walk(const CommandLine& line, ProgressLine& progress) : line_(line), progress_(progress) {
        if (line.outputFolder) {
            output_ = FileDescriptor(
                ::open(line.outputFolder->c_str(), O_RDONLY | O_DIRECTORY | O_CLOEXEC));
            if (!output_.IsOpen()) {
                throw FileError(FileOperation::Open, *line.outputFolder, errno);
            }
        }
    }
    Walk(const Walk&) = delete;
    Walk& operator=(const Walk&) = delete;

    // Goes to the folder `step` lies in, leaving the others: the mirrors left that could not
    // be finished, each said, are added to `failed`. False when that folder is lost: nothing
    // is read or written below a folder that could not be entered or a mirror that could not
    // be made, lest a link that stands there lead elsewhere.
    [[nodiscard]] bool GoTo(const PlannedStep& step, int& failed) {
        failed += LeaveUpTo(step.parent);
        return step.parent == PlannedStep::Named || (!folders_.empty() && Parent().input.IsOpen());
    }

    // Leaves every folder; the mirrors that could not be finished, each said.
    [[nodiscard]] int Finish() {
        int failed = LeaveUpTo(PlannedStep::Named);
        if (outputGotNames_ && !Synced(output_.Get(), *line_.outputFolder)) {
            ++failed;
        }
        return failed;
    }

    // Enters the folder of step `index` (after GoTo, which said whether its parent is
    // `reachable`): false when it is lost, which is said. Below a lost folder it is lost too,
    // counted with its files.
    bool Enter(std::size_t index, const PlannedStep& step, bool reachable) {
        if (!reachable) {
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
            named ? OpenNamedFolder(step) : OpenListedFolder(parentInput, step.name, Listed(step));
        if (!input.IsOpen()) {
            progress_.Clear();
            Say(errno == ESTALE ? ChangedEntryText(step.input)
                                : GermanFolderErrorText(FileOperation::Open, step.input, errno));
            return false;
        }
        if (!line_.inPlace && !MakeMirror(parentMirror, step, folder)) {
            return false;
        }
        folder.input = std::move(input);
        return true;
    }

    // The input of the file `step`, opened and checked to be the regular file listed, or an
    // empty FileDescriptor for a name from the command line that is no regular file (a FIFO, a
    // device), which the codec opens by its name; nullopt after saying that it changed or
    // cannot be opened.
    std::optional<FileDescriptor> OpenFile(const PlannedStep& step) {
        const bool named = step.parent == PlannedStep::Named;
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
        } else if (!S_ISREG(status.st_mode) || !SameFile(status, Listed(step))) {
            error = ESTALE;
        } else {
            file = FileDescriptor(
                named ? ::open(name.c_str(), O_RDONLY | O_NONBLOCK | O_NOCTTY | O_CLOEXEC)
                      : OpenEntry(folder, name, O_RDONLY));
            if (!file.IsOpen()) {
                error = errno;
            } else if (::fstat(file.Get(), &status) != 0 || !S_ISREG(status.st_mode) ||
                       !SameFile(status, Listed(step))) {
                error = ESTALE;
            } else if (::fcntl(file.Get(), F_SETFL, ::fcntl(file.Get(), F_GETFL) & ~O_NONBLOCK) !=
                       0) {
                error = errno;
            }
        }
        if (error == 0) {
            return file;
        }
        progress_.Clear();
        Say(MeansChanged(error) ? ChangedEntryText(step.input)
                                : GermanErrorText(FileOperation::Open, step.input, error));
        return std::nullopt;
    }

    // The output of the file `step` as the folder it goes to and its name there, a link there
    // not followed; -1 in place for a name from the command line, whose links are followed.
    std::pair<int, std::string> OutputPlace(const PlannedStep& step) const {
        const bool named = step.parent == PlannedStep::Named;
        if (line_.inPlace) {
            return named ? std::pair<int, std::string>{-1, ""}
                         : std::pair<int, std::string>{Parent().input.Get(), step.name};
        }
        return {named ? output_.Get() : Parent().mirror.Get(), step.outputName};
    }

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

    static struct stat Listed(const PlannedStep& step) {
        struct stat listed {};
        listed.st_dev = step.device;
        listed.st_ino = step.inode;
        return listed;
    }

    const Folder& Parent() const { return folders_.back(); }

    static FileDescriptor OpenNamedFolder(const PlannedStep& step) {
        FileDescriptor folder(::open(step.input.c_str(), O_RDONLY | O_DIRECTORY | O_CLOEXEC));
        struct stat status {};
        if (folder.IsOpen() &&
            (::fstat(folder.Get(), &status) != 0 || !SameFile(status, Listed(step)))) {
            errno = ESTALE;
            return FileDescriptor();
        }
        return folder;
    }

    // The mirror of an input folder in `parent`, made writable for its owner while it is
    // filled, or taken if it is a folder already (a link there could lead the outputs
    // elsewhere).
    bool MakeMirror(int parent, const PlannedStep& step, Folder& folder) {
        if (step.outputName.empty()) {
            folder.mirror = FileDescriptor(::fcntl(parent, F_DUPFD_CLOEXEC, 0));
            return folder.mirror.IsOpen();
        }
        folder.made = ::mkdirat(parent, step.outputName.c_str(), step.mode | S_IRWXU) == 0;
        int error = folder.made ? 0 : errno;
        if (error == 0 || error == EEXIST) {
            folder.mirror =
                FileDescriptor(OpenEntry(parent, step.outputName, O_RDONLY | O_DIRECTORY));
            error = folder.mirror.IsOpen() ? 0 : errno;
        }
        if (error == 0) {
            return true;
        }
        progress_.Clear();
        const bool noFolder = error == EEXIST || error == ELOOP || error == ENOTDIR;
        Say(GermanFolderErrorText(FileOperation::Create, step.output, noFolder ? ENOTDIR : error) +
            " Was darin liegen sollte, wird nicht codiert.");
        return false;
    }

    // Leaves the folders that `parent` does not lie in: the number of mirrors that could not
    // be finished.
    int LeaveUpTo(std::size_t parent) {
        int failed = 0;
        while (!folders_.empty() && folders_.back().step != parent) {
            failed += Leave(folders_.back()) ? 0 : 1;
            folders_.pop_back();
        }
        return failed;
    }

    // A mirror made by the run gets the input folder's bits once its files are in; its entries
    // and the name that leads to it are flushed to the disk, since a new file is kept only
    // with the names on the way to it.
    bool Leave(Folder& folder) {
        if (!folder.mirror.IsOpen()) {
            return true;
        }
        bool finished = true;
        if (folder.made && (folder.mode & S_IRWXU) != S_IRWXU) {
            struct stat status {};
            if (::fstat(folder.mirror.Get(), &status) != 0 ||
                ::fchmod(folder.mirror.Get(), status.st_mode & 07777 & ~(S_IRWXU & ~folder.mode)) !=
                    0) {
                progress_.Clear();
                Say(GermanFolderErrorText(FileOperation::Permissions, folder.path, errno));
                finished = false;
            }
        }
        if (folder.made || folder.newNames) {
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

    bool Synced(int folder, const std::string& path) {
        try {
            SyncFolder(folder, path);
            return true;
        } catch (const FileError& error) {
            progress_.Clear();
            Say(GermanErrorText(error));
            return false;
        }
    }

    const CommandLine& line_;
    ProgressLine& progress_;
    FileDescriptor output_; // the output folder
    bool outputGotNames_ = false;
    std::vector<Folder> folders_;
};

// What a file has become once coded: "verschlüsselt", "entschlüsselt", "umgeschlüsselt".
std::string DoneAs(const CommandLine& line) {
    return line.rekey                            ? "umgeschlüsselt"
           : line.direction == Direction::Encode ? "verschlüsselt"
                                                 : "entschlüsselt";
}

// How far a run over several files got, kept where a signal's handler can say it: the files
// coded so far and the one in hand.
class RunReport {
  public:
    RunReport(const CommandLine& line, SignalCleanup& cleanup)
        : line_(line), cleanup_(cleanup),
          nothingYet_("kalvero-cli: Abgebrochen; noch keine Datei ist " + Coded() + ".\n") {
        cleanup_.SetRunReport(finished_, nullptr, nothingYet_);
    }
    ~RunReport() { cleanup_.ForgetRunReport(); }
    RunReport(const RunReport&) = delete;
    RunReport& operator=(const RunReport&) = delete;

    // `run` is about to be coded.
    void Begin(const FileRun& run) {
        FileInHand file;
        file.folder = run.outputFolder >= 0 ? run.outputFolder : AT_FDCWD;
        file.name = run.outputFolder >= 0 ? run.outputName : run.output;
        file.followLinks = run.outputFolder < 0;
        struct stat there {};
        file.existed = ::fstatat(file.folder, file.name.c_str(), &there,
                                 file.followLinks ? 0 : AT_SYMLINK_NOFOLLOW) == 0;
        file.device = there.st_dev;
        file.inode = there.st_ino;
        file.doneLine = "kalvero-cli: " + Quoted(run.input) + " ist " + Coded() + ".\n";
        file.interruptedLine = "kalvero-cli: Unterbrochen bei " + Quoted(run.input) + "; " +
                               (line_.inPlace  ? std::string("die Datei bleibt unverändert.")
                                : file.existed ? Quoted(run.output) + " bleibt unverändert."
                                               : Quoted(run.output) + " ist nicht entstanden.") +
                               "\n";
        const SignalsHeld held;
        inHand_ = std::move(file);
        cleanup_.SetRunReport(finished_, &inHand_, nothingYet_);
    }

    // The file begun last is over: coded, or not.
    void End(bool coded) {
        const SignalsHeld held;
        if (coded) {
            finished_ += inHand_.doneLine;
        }
        cleanup_.SetRunReport(finished_, nullptr, nothingYet_);
    }

  private:
    std::string Coded() const { return DoneAs(line_); }

    const CommandLine& line_;
    SignalCleanup& cleanup_;
    const std::string nothingYet_;
    std::string finished_;
    FileInHand inHand_;
};

std::string Summary(const CommandLine& line, int done, int skipped, int failed) {
    std::string text = std::to_string(done) + (done == 1 ? " Datei " : " Dateien ") + DoneAs(line);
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
    std::optional<ByteString> newPassword;
    if (line.rekey) {
        newPassword = RunPassword(line, cleanup, true);
        if (!newPassword) {
            return std::nullopt;
        }
    }
    ByteString noPassword;
    const WipedAtExit wipedNew(newPassword ? *newPassword : noPassword);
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
    std::optional<Walk> walk;
    std::optional<RunReport> report;
    if (plan.severalFiles) {
        walk.emplace(line, progress);
        if (!line.quiet) {
            report.emplace(line, cleanup);
        }
    }
    for (std::size_t index = 0; index < plan.steps.size(); ++index) {
        const PlannedStep& step = plan.steps[index];
        const bool reachable = !walk || walk->GoTo(step, tally.failed);
        if (step.kind == PlannedStep::Kind::Folder) {
            if (!walk->Enter(index, step, reachable)) {
                ++tally.failed;
            }
            continue;
        }
        progress.NextFile(++number, step.input, before);
        before += std::max<std::int64_t>(step.size, 0);
        if (!reachable) {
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
        FileRun run;
        run.direction = line.direction;
        run.input = step.input;
        run.output = step.output;
        run.threads = line.threads.value_or(DefaultThreads);
        run.existing =
            overwrite == Overwrite::Allowed ? ExistingOutput::Replace : ExistingOutput::Refuse;
        run.quiet = line.quiet;
        run.severalFiles = plan.severalFiles;
        run.newPassword = newPassword ? &*newPassword : nullptr;
        if (walk) {
            std::optional<FileDescriptor> input = walk->OpenFile(step);
            if (!input) {
                ++tally.failed;
                continue;
            }
            run.inputFile = std::move(*input);
            std::tie(run.outputFolder, run.outputName) = walk->OutputPlace(step);
        }
        if (report) {
            report->Begin(run);
        }
        status = CodeFile(run, *password, progress, cleanup);
        ++(status == ExitDone ? tally.done : tally.failed);
        if (report) {
            report->End(status == ExitDone);
        }
    }
    if (walk) {
        tally.failed += walk->Finish();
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
        Say(Summary(line, tally.done, tally.skipped, tally.failed));
    }
    return tally.failed > 0 || tally.notOverwritten ? ExitFileError : ExitDone;
}

} // namespace kalvero
