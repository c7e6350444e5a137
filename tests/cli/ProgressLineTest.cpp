/*
 * Checks the progress display first as pure text made from a ProgressState, then as the bytes a
 * ProgressLine writes to a descriptor. The text tests compare whole strings, so spacing, decimal
 * commas and cuts all count. The drawing tests put a pseudo-terminal or a pipe in the terminal's
 * place, drive the line in the order of a run and read back what arrived. They depend on real
 * waiting times and on TERM, which is process-wide and therefore restored after each use.
 */
#include "ProgressLine.h"

#include "SignalCleanup.h"

#include <chrono>
#include <cstdlib>
#include <fcntl.h>
#include <gtest/gtest.h>
#include <optional>
#include <pty.h>
#include <stdexcept>
#include <sys/ioctl.h>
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
    // The rate is bytes over seconds, the time left the remaining bytes over that rate: in "long"
    // 36 MiB in 36 s give 1,0 MiB/s, and the other 3564 MiB take 3564 s, or 59:24. The time is
    // left out below one second, for an unknown size (-1, where the amount replaces the
    // percentage) and at a rate of zero, which gives no time to compute.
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
    // The rate comes from the bytes of the whole run: 20 MiB in 2 s give 10,0 MiB/s, where this
    // file's own 5 MiB would give 2,5. The 20 MiB left of the whole then take 0:02.
    state.bytesCoded = 20 * MiB;
    state.counter = "[2/3]";
    state.name = "brief.txt";
    state.wholePercent = 62;
    state.wholeLeft = 20 * MiB;
    EXPECT_EQ(ProgressText(state),
              "[2/3] brief.txt    50 %   gesamt 62 %   10,0 MiB/s   noch 0:02");
    // The flush notice takes the place of rate and time left; both percentages stay.
    state.writingToDisk = true;
    EXPECT_EQ(ProgressText(state),
              "[2/3] brief.txt    50 %   gesamt 62 %   wird auf den Datenträger geschrieben …");
}

// A name too long for the line gives way first, from its middle and a whole character at a
// time; the figures are cut only when no name is left.
TEST(ProgressText, FitsTheColumnsGiven) {
    ProgressState several = State(50, 5 * MiB, 10 * MiB, 0.5);
    several.counter = "[2/3]";
    several.name = "Übersicht-Jahresabschluss-März.txt";
    // Columns count characters, not bytes: the full line has 61, though Ü and ä take two bytes
    // each in UTF-8. All but the name needs 27, so 60 columns leave 33 for its 34 characters: 16
    // from the front, the ellipsis, 16 from the end. An odd character goes to the front, and a
    // single column, as at 28, drops the name.
    const struct {
        const char* name;
        ProgressState state;
        std::size_t columns;
        std::string text;
    } cases[] = {
        {"no_limit", several, 0, "[2/3] Übersicht-Jahresabschluss-März.txt    50 %   10,0 MiB/s"},
        {"just_fits", several, 61, "[2/3] Übersicht-Jahresabschluss-März.txt    50 %   10,0 MiB/s"},
        {"one_short", several, 60, "[2/3] Übersicht-Jahres…schluss-März.txt    50 %   10,0 MiB/s"},
        {"umlauts_kept_whole", several, 49, "[2/3] Übersicht-J…s-März.txt    50 %   10,0 MiB/s"},
        {"two_characters", several, 29, "[2/3] Ü…    50 %   10,0 MiB/s"},
        {"no_room_for_a_name", several, 28, "[2/3]    50 %   10,0 MiB/s"},
        {"figures_cut", several, 12, "[2/3]    50 "},
        {"one_file_cut", State(5, 5 * MiB, 100 * MiB, 0.5), 8, "  5 %   "},
    };
    for (const auto& c : cases) {
        EXPECT_EQ(ProgressText(c.state, c.columns), c.text) << c.name;
    }
}

TEST(ProgressText, EscapesOnlyWhereTermTakesThem) {
    EXPECT_TRUE(TakesEscapes("xterm-256color"));
    EXPECT_TRUE(TakesEscapes("linux"));
    EXPECT_FALSE(TakesEscapes("dumb"));
    EXPECT_FALSE(TakesEscapes(""));
    EXPECT_FALSE(TakesEscapes(nullptr));
}

// What a pipe in place of the terminal holds so far.
std::string Drawn(int descriptor) {
    std::string text;
    char buffer[512];
    // Reading ends at 0 or at an error. The descriptors read here are non-blocking, so an empty
    // one ends the loop with EAGAIN instead of stalling the test.
    for (ssize_t n; (n = ::read(descriptor, buffer, sizeof buffer)) > 0;) {
        text.append(buffer, static_cast<std::size_t>(n));
    }
    return text;
}

// TERM as the program would find it, for the tests of one line.
class TermIs {
  public:
    explicit TermIs(const char* term) {
        if (const char* old = std::getenv("TERM")) {
            // Copied, because the setenv below may invalidate the pointer getenv gave.
            old_ = old;
        }
        term != nullptr ? ::setenv("TERM", term, 1) : ::unsetenv("TERM");
    }
    ~TermIs() { old_ ? ::setenv("TERM", old_->c_str(), 1) : ::unsetenv("TERM"); }
    TermIs(const TermIs&) = delete;
    TermIs& operator=(const TermIs&) = delete;

  private:
    // Empty when TERM was not set; the destructor then unsets it again instead of leaving an empty
    // value.
    std::optional<std::string> old_;
};

// A pseudo-terminal whose width the test sets.
class NarrowTerminal {
  public:
    // The master is made non-blocking, since Drawn reads it until nothing is left.
    NarrowTerminal() {
        if (::openpty(&master_, &slave_, nullptr, nullptr, nullptr) != 0) {
            throw std::runtime_error("openpty failed");
        }
        ::fcntl(master_, F_SETFL, O_NONBLOCK);
    }
    ~NarrowTerminal() {
        ::close(master_);
        ::close(slave_);
    }
    NarrowTerminal(const NarrowTerminal&) = delete;
    NarrowTerminal& operator=(const NarrowTerminal&) = delete;

    int Descriptor() const { return slave_; }
    void Resize(unsigned short columns) const {
        // A size set on the master is what a query on the slave, the program's side, reports.
        winsize size{};
        size.ws_row = 24;
        size.ws_col = columns;
        ::ioctl(master_, TIOCSWINSZ, &size);
    }
    std::string Drawn() const { return kalvero::Drawn(master_); }

  private:
    int master_ = -1;
    int slave_ = -1;
};

// Each frame reads the width anew, so a terminal narrowed during the run gets frames that fit
// it; the line is cleared after its text. Without escape sequences spaces do the clearing.
TEST(ProgressLine, EachFrameFitsTheTerminalOfItsMoment) {
    using namespace std::chrono_literals;
    const std::string name = "Übersicht-Jahresabschluss-März.txt";
    const std::string wide = "\r[1/2] Übersicht-Jahres…schluss-März.txt     0 %   0,0 MiB/s";
    const std::string narrow = "\r[1/2] Übersi…rz.txt     0 %   0,0 MiB/s";
    // The frames stay one column short of the terminal: 59 characters at 60 columns, 39 at 40. The
    // 39 spaces for a terminal without escapes cover the last frame.
    const struct {
        const char* name;
        const char* term;
        std::string first;  // at 60 columns
        std::string second; // at 40
        std::string cleared;
    } cases[] = {
        {"xterm", "xterm", wide + "\033[K", narrow + "\033[K", "\r\033[K"},
        {"dumb", "dumb", wide, narrow, "\r" + std::string(39, ' ') + "\r"},
        {"unset", nullptr, wide, narrow, "\r" + std::string(39, ' ') + "\r"},
    };
    SignalCleanup cleanup;
    for (const auto& c : cases) {
        const TermIs term(c.term);
        const NarrowTerminal terminal;
        terminal.Resize(60);
        {
            ProgressLine line(terminal.Descriptor(), true, cleanup, 2, -1);
            line.LeaveOut(-2s); // the run began two seconds ago: frames are due
            line.NextFile(1, "/tmp/" + name, 0);
            line.BeginFile(10 * MiB, false);
            line.ProcessEvents();
            // The wait leaves time for the frame to be drawn. Each read drains the terminal and is
            // compared for equality, so a leftover or a second frame would fail.
            std::this_thread::sleep_for(300ms);
            EXPECT_EQ(terminal.Drawn(), c.first) << c.name;
            terminal.Resize(40);
            line.ProcessEvents();
            std::this_thread::sleep_for(300ms);
            EXPECT_EQ(terminal.Drawn(), c.second) << c.name;
        }
        // The line's destructor has run by now, and what it wrote to clear the line is all that
        // may arrive.
        std::this_thread::sleep_for(100ms);
        EXPECT_EQ(terminal.Drawn(), c.cleared) << c.name;
    }
}

// No block comes while the output goes to disk: a flush that outlasts the first second is
// shown all the same, one that ends before it leaves the terminal untouched.
TEST(ProgressLine, ShowsAFlushThatOutlastsTheFirstSecond) {
    using namespace std::chrono_literals;
    const std::string flushing = "\r100 %   wird auf den Datenträger geschrieben …\033[K";
    const struct {
        const char* name;
        std::chrono::milliseconds flush;
        std::string whileFlushing;
        std::string atTheEnd;
    } cases[] = {
        {"long_flush", 1600ms, flushing, "\r\033[K"},
        {"short_flush", 100ms, "", ""},
    };
    const TermIs term("xterm");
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
            // 1600 ms carry the line past its first second without any further call to it; 100 ms
            // do not.
            std::this_thread::sleep_for(c.flush);
            line.EndFile();
            EXPECT_EQ(Drawn(pipe[0]), c.whileFlushing) << c.name;
            // In the short case this goes beyond the first second as well (100 + 1200 ms), so a
            // frame drawn late, after EndFile, would be caught.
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
