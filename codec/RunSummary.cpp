#include "RunSummary.h"

namespace kalvero {

std::string CodedAsText(Direction direction) {
    return direction == Direction::Encode ? "verschlüsselt" : "entschlüsselt";
}

std::string SummaryText(const std::string& codedAs, int done, int skipped, int failed) {
    std::string text = std::to_string(done) + (done == 1 ? " Datei " : " Dateien ") + codedAs;
    if (skipped > 0) {
        text += ", " + std::to_string(skipped) + " übersprungen";
    }
    if (failed > 0) {
        text += ", " + std::to_string(failed) + " gescheitert";
    }
    return text + ".";
}

} // namespace kalvero
