#include "RunReport.h"

#include "Messages.h"
#include "SignalsHeld.h"
#include "VisibleText.h"

#include <fcntl.h>
#include <sys/stat.h>
#include <utility>

namespace kalvero {

RunReport::RunReport(const CommandLine& line, SignalCleanup& cleanup)
    : line_(line), cleanup_(cleanup),
      nothingYet_("kalvero-cli: Abgebrochen; noch keine Datei ist " + DoneAs(line) + ".\n") {
    cleanup_.SetRunReport(finished_, nullptr, nothingYet_);
}

RunReport::~RunReport() {
    cleanup_.ForgetRunReport();
}

void RunReport::Begin(const FileRun& run) {
    FileInHand file;
    file.folder = run.outputFolder >= 0 ? run.outputFolder : AT_FDCWD;
    file.name = run.outputFolder >= 0 ? run.outputName : run.output;
    file.followLinks = run.outputFolder < 0;
    struct stat there {};
    file.existed = ::fstatat(file.folder, file.name.c_str(), &there,
                             file.followLinks ? 0 : AT_SYMLINK_NOFOLLOW) == 0;
    file.before = IdOf(there);
    file.doneLine = "kalvero-cli: " + Quoted(run.input) + " ist " + DoneAs(line_) + ".\n";
    file.interruptedLine = "kalvero-cli: Unterbrochen bei " + Quoted(run.input) + "; " +
                           (line_.inPlace  ? std::string("die Datei bleibt unverändert.")
                            : file.existed ? Quoted(run.output) + " bleibt unverändert."
                                           : Quoted(run.output) + " ist nicht entstanden.") +
                           "\n";
    file.notOursLine = "kalvero-cli: Unterbrochen bei " + Quoted(run.input) + "; was jetzt unter " +
                       Quoted(run.output) + " steht, stammt nicht von diesem Lauf.\n";
    const SignalsHeld held;
    inHand_ = std::move(file);
    cleanup_.SetRunReport(finished_, &inHand_, nothingYet_);
}

void RunReport::Made(const FileId& file) {
    const SignalsHeld held;
    inHand_.made = file;
    inHand_.madeKnown = true;
}

void RunReport::End(bool coded) {
    const SignalsHeld held;
    if (coded) {
        finished_ += inHand_.doneLine;
    }
    cleanup_.SetRunReport(finished_, nullptr, nothingYet_);
}

} // namespace kalvero
