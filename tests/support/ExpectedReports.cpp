/*
 * Works out a fault-free run's reports block by block, then cuts that list for a run that fails.
 * The cut finds its place by the words "progress", "block" and "events" that begin the reports, so
 * both functions must keep the same wording.
 */
#include "ExpectedReports.h"

#include "Keystream.h"
#include "RecordingObserver.h"
#include "ReferenceBlock.h"

#include <algorithm>

namespace kalvero::testing {

std::vector<std::string> ExpectedReports(Direction direction, const ByteString& password,
                                         std::size_t size) {
    const auto B = static_cast<std::size_t>(BlockSize);
    std::vector<std::string> reports;
    const std::string black = RecordingObserver::ColourReport(Black);
    std::size_t total = 0;
    // A size of 0 skips the loop, and with it the division by size, and leaves just the closing
    // pair of reports.
    for (std::int64_t number = 1; total < size; ++number) {
        const std::size_t n = std::min(B, size - total);
        total += n;
        // Rounds down: 1 byte of 3 gives 33.
        reports.push_back("progress " + std::to_string(total * 100 / size));
        if (direction == Direction::Encode) {
            reports.push_back(black);
        }
        MakeKeystream(
            BlockKey(password, static_cast<std::uint64_t>(number)), static_cast<std::int64_t>(n),
            [&](const Colour& c) { reports.push_back(RecordingObserver::ColourReport(c)); });
        if (direction == Direction::Decode) {
            reports.push_back(black);
        }
        reports.push_back("block " + std::to_string(n));
        reports.push_back("events");
    }
    reports.push_back("progress 100");
    reports.push_back("events");
    return reports;
}

std::vector<std::string> ReportsUntil(const std::vector<std::string>& all, Stop stop,
                                      std::size_t block) {
    if (stop == Stop::AfterAll) {
        return all;
    }
    std::vector<std::string> kept;
    std::size_t blocksShown = 0;
    for (const std::string& report : all) {
        // A block opens with its progress report, before its own block report is counted. For
        // block 2 the first progress sees 0 + 1 and stays, the second sees 1 + 1 and ends the
        // list. One past the last block cuts before the closing progress 100.
        if (report.starts_with("progress") && stop == Stop::BeforeBlock &&
            blocksShown + 1 == block) {
            break;
        }
        kept.push_back(report);
        if (report.starts_with("block")) {
            ++blocksShown;
            if (stop == Stop::AfterShowBlock && blocksShown == block) {
                break;
            }
        }
        if (report == "events" && stop == Stop::AfterBlock && blocksShown == block) {
            break;
        }
    }
    return kept;
}

} // namespace kalvero::testing
