#include "Tally.h"

#include "KalveroCli.h"
#include "Messages.h"

namespace kalvero {

std::string Tally::Summary(const CommandLine& line) const {
    std::string text = std::to_string(done) + (done == 1 ? " Datei " : " Dateien ") + DoneAs(line);
    if (skipped > 0) {
        text += ", " + std::to_string(skipped) + " übersprungen";
    }
    if (failed > 0) {
        text += ", " + std::to_string(failed) + " gescheitert";
    }
    return text + ".";
}

int Tally::Status() const {
    return failed > 0 || notOverwritten ? ExitFileError : ExitDone;
}

} // namespace kalvero
