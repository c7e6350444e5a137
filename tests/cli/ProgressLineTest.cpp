#include "ProgressLine.h"

#include <gtest/gtest.h>

namespace kalvero {
namespace {

constexpr std::int64_t MiB = 1024 * 1024;

// One file, every byte of the run in it.
ProgressState State(int percent, std::int64_t done, std::int64_t size, double seconds,
                    bool writingToDisk = false) {
    ProgressState state;
    state.percent = percent;
    state.bytesDone = done;
    state.fileSize = size;
    state.seconds = seconds;
    state.bytesCoded = done;
    state.writingToDisk = writingToDisk;
    return state;
}

TEST(ProgressText, TellsTheTimeLeftOnlyOnceTheRateIsKnown) {
    const struct {
        const char* name;
        ProgressState state;
        std::string text;
    } cases[] = {
        {"first_block", State(0, 10111, 100 * MiB, 0.001), "  0 %   9,6 MiB/s"},
        {"within_the_first_second", State(5, 5 * MiB, 100 * MiB, 0.5), "  5 %   10,0 MiB/s"},
        {"after_a_second", State(10, 10 * MiB, 100 * MiB, 1.0), " 10 %   10,0 MiB/s   noch 0:09"},
        {"long", State(1, 36 * MiB, 3600 * MiB, 36.0), "  1 %   1,0 MiB/s   noch 59:24"},
        {"hours", State(0, MiB, 7200 * MiB, 2.0), "  0 %   0,5 MiB/s   noch 3:59:58"},
        {"unknown_size", State(0, 3 * MiB, -1, 2.0), "3,0 MiB   1,5 MiB/s"},
        {"nothing_yet", State(0, 0, 100 * MiB, 2.0), "  0 %   0,0 MiB/s"},
        {"flushing", State(100, 100 * MiB, 100 * MiB, 2.0, true),
         "100 %   wird auf den Datenträger geschrieben …"},
        {"flushing_a_stream", State(100, 3 * MiB, -1, 2.0, true),
         "3,0 MiB   wird auf den Datenträger geschrieben …"},
    };
    for (const auto& c : cases) {
        EXPECT_EQ(ProgressText(c.state), c.text) << c.name;
    }
}

TEST(ProgressText, WithSeveralFilesShowsTheFileAndTheWhole) {
    ProgressState state = State(50, 5 * MiB, 10 * MiB, 2.0);
    state.bytesCoded = 20 * MiB;
    state.file = "[2/3] brief.txt";
    state.wholePercent = 62;
    state.wholeLeft = 20 * MiB;
    EXPECT_EQ(ProgressText(state),
              "[2/3] brief.txt    50 %   gesamt 62 %   10,0 MiB/s   noch 0:02");
    state.writingToDisk = true;
    EXPECT_EQ(ProgressText(state),
              "[2/3] brief.txt    50 %   gesamt 62 %   wird auf den Datenträger geschrieben …");
}

} // namespace
} // namespace kalvero
