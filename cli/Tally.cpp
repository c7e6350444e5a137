#include "Tally.h"

#include "KalveroCli.h"
#include "Messages.h"
#include "RunSummary.h"

namespace kalvero {

std::string Tally::Summary(const CommandLine& line) const {
    return SummaryText(DoneAs(line), done, skipped, failed);
}

int Tally::Status() const {
    return failed > 0 || notOverwritten ? ExitFileError : ExitDone;
}

} // namespace kalvero
