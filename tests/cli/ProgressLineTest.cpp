#include "ProgressLine.h"

#include "SignalCleanup.h"

#include <chrono>
#include <fcntl.h>
#include <gtest/gtest.h>
#include <thread>
#include <unistd.h>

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

// What a pipe in place of the terminal holds so far.
std::string Drawn(int descriptor) {
    std::string text;
    char buffer[512];
    for (ssize_t n; (n = ::read(descriptor, buffer, sizeof buffer)) > 0;) {
        text.append(buffer, static_cast<std::size_t>(n));
    }
    return text;
}

// No block comes while the output goes to disk: a flush that outlasts the first second is
// shown all the same, one that ends before it leaves the terminal untouched.
TEST(ProgressLine, ShowsAFlushThatOutlastsTheFirstSecond) {
    using namespace std::chrono_literals;
    const std::string flushing = "\r\033[K100 %   wird auf den Datenträger geschrieben …";
    const struct {
        const char* name;
        std::chrono::milliseconds flush;
        std::string whileFlushing;
        std::string atTheEnd;
    } cases[] = {
        {"long_flush", 1600ms, flushing, "\r\033[K"},
        {"short_flush", 100ms, "", ""},
    };
    SignalCleanup cleanup;
    for (const auto& c : cases) {
        int pipe[2];
        ASSERT_EQ(::pipe2(pipe, O_NONBLOCK | O_CLOEXEC), 0);
        {
            ProgressLine line(pipe[1], true, cleanup);
            line.BeginFile(3 * MiB, true);
            line.ShowBlock(ByteString(3 * MiB, 0), {});
            line.ShowProgress(100);
            line.ProcessEvents();
            EXPECT_EQ(Drawn(pipe[0]), "") << c.name;
            std::this_thread::sleep_for(c.flush);
            line.EndFile();
            EXPECT_EQ(Drawn(pipe[0]), c.whileFlushing) << c.name;
            std::this_thread::sleep_for(1200ms);
            EXPECT_EQ(Drawn(pipe[0]), "") << c.name << ": nothing after the run";
        }
        EXPECT_EQ(Drawn(pipe[0]), c.atTheEnd) << c.name;
        ::close(pipe[0]);
        ::close(pipe[1]);
    }
}

} // namespace
} // namespace kalvero
