// kalvero-cli's observer: a one-line progress display on a terminal's standard error
// (percentage, MiB/s, time left; with several files also the file and the whole) that appears
// only once a run takes noticeable time and vanishes at the end.
#pragma once

#include "CodecObserver.h"
#include "SignalCleanup.h"

#include <chrono>
#include <condition_variable>
#include <cstddef>
#include <cstdint>
#include <mutex>
#include <string>
#include <thread>
#include <utility>

namespace kalvero {

// What one frame of the line shows. Sizes < 0: unknown.
struct ProgressState {
    int percent = 0;            // of the file in hand
    std::int64_t bytesDone = 0; // of the file in hand
    std::int64_t fileSize = -1;
    double seconds = 0;          // since the run began
    std::int64_t bytesCoded = 0; // in this run so far, every file counted
    bool writingToDisk = false;  // the file is read in full and its output goes to disk
    // With several files: the counter "[2/5]", the file's name as shown and the share of the
    // whole.
    std::string counter;
    std::string name;
    int wholePercent = -1;
    std::int64_t wholeLeft = -1; // bytes still to code, the file in hand included
};

// The text of a frame: "  42 %   31,5 MiB/s   noch 0:12"; without a known size the bytes
// done take the percentage's place and the time left is left out, as it is until a second
// has passed. While the output goes to disk: " 100 %   wird auf den Datenträger geschrieben …".
// At most `columns` characters unless 0: a name too long for them is shortened in its middle
// ("brief…2026.txt"), and what still does not fit is cut off at the end.
std::string ProgressText(const ProgressState& state, std::size_t columns = 0);

// Whether a terminal of this TERM takes escape sequences: not when it is unset, empty or
// "dumb".
bool TakesEscapes(const char* term);

class ProgressLine final : public CodecObserver {
  public:
    // Draws on `descriptor` only when `shown`; else it only counts. `fileCount` files of
    // `wholeSize` bytes together (< 0: unknown) make up the run. Each frame fits the
    // terminal's width of the moment; with TERM dumb or unset no escape sequence is sent.
    ProgressLine(int descriptor, bool shown, SignalCleanup& cleanup, int fileCount = 1,
                 std::int64_t wholeSize = -1);
    ~ProgressLine() override;
    ProgressLine(const ProgressLine&) = delete;
    ProgressLine& operator=(const ProgressLine&) = delete;

    // With several files, the next one: its number (from 1), its path (shown by its last
    // part), and the bytes of the files before it.
    void NextFile(int number, const std::string& path, std::int64_t wholeBefore);
    // The file's input is open: its size (< 0: unknown), and whether its output is flushed to
    // disk after the last block.
    void BeginFile(std::int64_t fileSize, bool flushed);
    // The file's run is over, its output flushed: a frame that waits for its time stays undrawn.
    void EndFile();

    void ShowProgress(int percent) override { state_.percent = percent; }
    void ShowForeColor(const Colour&) override {}
    void ShowBlock(const ByteString& sourceText, const ByteString&) override {
        const auto n = static_cast<std::int64_t>(sourceText.size());
        state_.bytesDone += n;
        state_.bytesCoded += n;
    }
    void ProcessEvents() override;

    // Removes the line, leaving the terminal as it was; the next frame draws it again.
    void Clear();
    // Leaves `waited` out of the run's time: waiting for an answer is no time spent coding,
    // and counted in, it would lower the rate and show a short run's line.
    void LeaveOut(std::chrono::steady_clock::duration waited) { start_ += waited; }

  private:
    using Clock = std::chrono::steady_clock;

    // The frame for now: state_ with the time and, over several files, the whole.
    ProgressState Frame(double seconds, bool writingToDisk) const;
    void Draw(const ProgressState& frame);
    void DrawHeld(const std::string& text, std::size_t length); // with drawing_ held
    // While the output goes to disk no block calls ProcessEvents: a flush that began within the
    // first second gets its frame from a waiting thread once that second is over.
    void DrawWhenDue(const ProgressState& frame);
    // The line's text for `frame` at the terminal's width of now, with what clears the rest of
    // the line; its length in characters.
    std::pair<std::string, std::size_t> Line(const ProgressState& frame) const;
    void StopWaiting();

    int descriptor_;
    bool shown_;
    bool escapes_;
    SignalCleanup& cleanup_;
    int fileCount_;
    std::int64_t wholeSize_;
    // The file in hand and the bytes coded so far; the time and the whole are set per frame.
    ProgressState state_;
    bool flushed_ = false;
    std::int64_t wholeBefore_ = 0;
    Clock::time_point start_ = Clock::now();
    Clock::time_point lastDrawn_ = start_;
    bool drawn_ = false;
    std::size_t drawnLength_ = 0; // characters on the line, overwritten by spaces without escapes
    std::mutex drawing_; // the terminal line, drawn from the run's thread and the waiting one
    std::condition_variable_any wake_;
    std::jthread waiting_; // last: stopped and joined before the rest goes
};

} // namespace kalvero
