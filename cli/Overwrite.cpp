#include "Overwrite.h"

#include "Messages.h"
#include "OutputRules.h"
#include "Terminal.h"
#include "VisibleText.h"

#include <chrono>
#include <optional>
#include <string>

namespace kalvero {

namespace {

// Into an output folder each output is made in its open folder, a link at its name replaced.
LinkAtName LinkAtNameOf(const CommandLine& line) {
    return line.outputFolder ? LinkAtName::Replaced : LinkAtName::Followed;
}

Overwrite MayOverwrite(const std::string& output, LinkAtName link, bool force,
                       ProgressLine* progress) {
    if (force) {
        return Overwrite::Allowed;
    }
    if (output == "-" || !OutputNeedsConsent(output, link)) {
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

} // namespace

Overwrite Settle(const CommandLine& line, const PlannedStep& step, ProgressLine* progress) {
    const Overwrite overwrite =
        line.inPlace ? Overwrite::Allowed
                     : MayOverwrite(step.output, LinkAtNameOf(line), line.force, progress);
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

} // namespace kalvero
