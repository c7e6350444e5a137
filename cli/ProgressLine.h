// kalvero-cli's observer: a one-line progress display on a terminal's standard error
// (percentage, MiB/s, time left) that vanishes at the end.
#pragma once

#include "CodecObserver.h"
#include "SignalCleanup.h"

#include <chrono>
#include <cstdint>
#include <string>

namespace kalvero {

class ProgressLine final : public CodecObserver {
  public:
    // Draws on `descriptor` only when `shown`; else it only counts. `fileSize` < 0: unknown.
    ProgressLine(int descriptor, bool shown, std::int64_t fileSize, SignalCleanup& cleanup);
    ~ProgressLine() override;
    ProgressLine(const ProgressLine&) = delete;
    ProgressLine& operator=(const ProgressLine&) = delete;

    void ShowProgress(int percent) override { percent_ = percent; }
    void ShowForeColor(const Colour&) override {}
    void ShowBlock(const ByteString& sourceText, const ByteString&) override {
        bytes_ += static_cast<std::int64_t>(sourceText.size());
    }
    void ProcessEvents() override;

    // Removes the line, leaving the terminal as it was before the run.
    void Clear();

  private:
    using Clock = std::chrono::steady_clock;

    void Draw(const std::string& text);

    int descriptor_;
    bool shown_;
    std::int64_t fileSize_;
    SignalCleanup& cleanup_;
    int percent_ = 0;
    std::int64_t bytes_ = 0;
    Clock::time_point start_ = Clock::now();
    Clock::time_point lastDrawn_ = start_;
    bool drawn_ = false;
};

// The text of the line: "  42 %   31,5 MiB/s   noch 0:12"; without a known size the bytes
// done take the percentage's place and the time left is left out.
std::string ProgressText(int percent, std::int64_t bytesDone, std::int64_t fileSize,
                         double seconds);

} // namespace kalvero
