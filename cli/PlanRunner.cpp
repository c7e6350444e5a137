#include "PlanRunner.h"

#include "BeforePassword.h"
#include "BlockFileCodec.h"
#include "FileRun.h"
#include "KalveroCli.h"
#include "Messages.h"
#include "OutputChecks.h"
#include "OutputRules.h"
#include "Overwrite.h"
#include "ProgressLine.h"
#include "RunPasswords.h"
#include "RunReport.h"
#include "SignalCleanup.h"
#include "Tally.h"
#include "TreeWalk.h"

#include <algorithm>
#include <csignal>
#include <cstddef>
#include <cstdint>
#include <optional>
#include <string>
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

// The progress line is drawn on a terminal's standard error, and only when not quiet.
bool ProgressShown(const CommandLine& line) {
    return !line.quiet && ::isatty(STDERR_FILENO) == 1;
}

// The threads asked for every file's run; where the address-space limit holds fewer, which
// the codec then gives, that is said once.
unsigned RunThreads(const CommandLine& line) {
    const unsigned asked = line.threads.value_or(DefaultThreads);
    const unsigned wanted = ThreadCount(asked);
    const unsigned fitting = ThreadsThatFit(asked);
    if (fitting < wanted && !line.quiet) {
        Say("Das Adressraum-Limit (ulimit -v) reicht nur für " + std::to_string(fitting) +
            " statt " + std::to_string(wanted) + " Threads; die Blöcke werden auf " +
            std::to_string(fitting) + " codiert.");
    }
    return asked;
}

// `step` as the codec's run on `threads`, its overwrite settled.
FileRun RunOf(const CommandLine& line, const PlannedStep& step, Overwrite overwrite,
              const RunPasswords& passwords, bool severalFiles, unsigned threads) {
    FileRun run;
    run.direction = line.direction;
    run.input = step.input;
    run.output = step.output;
    run.threads = threads;
    run.existing =
        overwrite == Overwrite::Allowed ? ExistingOutput::Replace : ExistingOutput::Refuse;
    run.quiet = line.quiet;
    run.severalFiles = severalFiles;
    run.newPassword = passwords.NewPassword();
    run.refuseRandomStart = !line.evenIfRandom;
    return run;
}

// "kalvero-cli encode|decode INPUT OUTPUT": everything that can refuse the run is settled
// before the password is asked. Throws FileError for an input that is not there or cannot be
// read.
int RunTwoNames(const CommandLine& line, const PlannedStep& step) {
    if (step.output == "-" && RefusesTerminal(TerminalOutputFor(line.direction), STDOUT_FILENO)) {
        return Fail(ExitUsage, "Die Ausgabe ginge auf ein Terminal; bitte in eine Datei oder "
                               "eine Pipe umleiten.");
    }
    CheckNamedInput(step.input);
    if (IsItsOwnInput(line, step)) {
        return Fail(ExitUsage, OwnInputText(step));
    }
    if (step.output != "-") {
        CheckOutputPlace(step.output);
    }
    const Overwrite overwrite = Settle(line, step, nullptr);
    if (!MayWrite(overwrite)) {
        return ExitFileError;
    }
    IgnoreWriteSignals();
    SignalCleanup cleanup;
    RunPasswords passwords;
    if (!passwords.Obtain(line, cleanup)) {
        return ExitUsage;
    }
    const unsigned threads = RunThreads(line);
    // Decoded text on the terminal would run into the line.
    ProgressLine progress(STDERR_FILENO, ProgressShown(line) && !OnTheScreen(step.output), cleanup);
    progress.NextFile(1, step.input, 0);
    FileRun run = RunOf(line, step, overwrite, passwords, false, threads);
    return CodeFile(run, passwords.Password(), progress, cleanup);
}

// The steps of a run over several files in turn; a file that fails does not stop the others.
class StepsRun {
  public:
    // `settled`: each step as settled before the password.
    StepsRun(const CommandLine& line, const SettledSteps& settled, const RunPasswords& passwords,
             unsigned threads, ProgressLine& progress, SignalCleanup& cleanup, Tally& tally)
        : line_(line), settled_(settled), passwords_(passwords), threads_(threads),
          progress_(progress), cleanup_(cleanup), tally_(tally),
          walk_(line.inPlace ? std::nullopt : line.outputFolder,
                [&progress](const std::string& text) {
                    progress.Clear();
                    Say(text);
                }) {
        if (!line.quiet) {
            report_.emplace(line, cleanup);
        }
    }

    void Run(const FilePlan& plan) {
        for (std::size_t index = 0; index < plan.steps.size(); ++index) {
            Take(index, plan.steps[index]);
        }
        tally_.failed += walk_.Finish();
    }

  private:
    void Take(std::size_t index, const PlannedStep& step) {
        const bool reachable = walk_.GoTo(step, tally_.failed);
        if (step.kind == PlannedStep::Kind::Folder) {
            // A folder refused already is passed like one out of reach, unsaid and uncounted.
            if (!walk_.Enter(index, step, reachable && settled_.foldersRefused[index] == 0)) {
                ++tally_.failed;
            }
            return;
        }
        progress_.NextFile(++number_, step.input, before_);
        before_ += std::max<std::int64_t>(step.size, 0);
        const std::optional<Overwrite>& overwrite = settled_.outputs[index];
        if (!overwrite) {
            return; // said and counted before the password was asked
        }
        if (!reachable) {
            ++tally_.failed;
            return;
        }
        CodeListedFile(step, *overwrite);
    }

    void CodeListedFile(const PlannedStep& step, Overwrite overwrite) {
        std::optional<FileDescriptor> input = walk_.OpenFile(step);
        if (!input) {
            ++tally_.failed;
            return;
        }
        FileRun run = RunOf(line_, step, overwrite, passwords_, true, threads_);
        run.inputFile = std::move(*input);
        std::tie(run.outputFolder, run.outputName) = walk_.OutputPlace(step);
        if (report_) {
            report_->Begin(run);
            run.madeFile = [this](const FileId& file) { report_->Made(file); };
        }
        const bool coded = CodeFile(run, passwords_.Password(), progress_, cleanup_) == ExitDone;
        ++(coded ? tally_.done : tally_.failed);
        if (report_) {
            report_->End(coded);
        }
    }

    const CommandLine& line_;
    const SettledSteps& settled_;
    const RunPasswords& passwords_;
    const unsigned threads_;
    ProgressLine& progress_;
    SignalCleanup& cleanup_;
    Tally& tally_;
    TreeWalk walk_;
    std::optional<RunReport> report_;
    int number_ = 0;          // of the file in hand, from 1
    std::int64_t before_ = 0; // bytes of the files before it
};

// The files of `plan` and their bytes together, unknown (-1) once a file's size is.
std::pair<int, std::int64_t> FilesAndBytes(const FilePlan& plan) {
    int files = 0;
    std::int64_t whole = 0;
    for (const PlannedStep& step : plan.steps) {
        if (step.kind == PlannedStep::Kind::File) {
            ++files;
            whole = whole < 0 || step.size < 0 ? -1 : whole + step.size;
        }
    }
    return {files, whole};
}

// The password, the progress line and each step in turn, each output settled in `settled`;
// false when the password was refused.
bool CodeSteps(const CommandLine& line, const FilePlan& plan, const SettledSteps& settled,
               Tally& tally) {
    IgnoreWriteSignals();
    SignalCleanup cleanup;
    RunPasswords passwords;
    if (!passwords.Obtain(line, cleanup)) {
        return false;
    }
    const unsigned threads = RunThreads(line);
    const auto [files, whole] = FilesAndBytes(plan);
    ProgressLine progress(STDERR_FILENO, ProgressShown(line), cleanup, files, whole);
    StepsRun(line, settled, passwords, threads, progress, cleanup, tally).Run(plan);
    return true;
}

// "-o FOLDER INPUT..." and "--in-place FILE...": a summary closes the run.
int RunSeveralFiles(const CommandLine& line, const FilePlan& plan) {
    Tally tally{0, plan.skipped, plan.failed};
    const SettledSteps settled = SettleSteps(line, plan, tally);
    const bool anyFile = std::any_of(settled.outputs.begin(), settled.outputs.end(),
                                     [](const auto& overwrite) { return overwrite.has_value(); });
    if (anyFile && !CodeSteps(line, plan, settled, tally)) {
        return ExitUsage;
    }
    if (!line.quiet) {
        Say(tally.Summary(line));
    }
    return tally.Status();
}

} // namespace

int RunPlan(const CommandLine& line, const FilePlan& plan) {
    return plan.severalFiles ? RunSeveralFiles(line, plan) : RunTwoNames(line, plan.steps.front());
}

} // namespace kalvero
