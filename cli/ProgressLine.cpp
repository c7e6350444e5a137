#include "ProgressLine.h"

#include "BlockFileCodec.h"
#include "Terminal.h"

#include <algorithm>
#include <cmath>
#include <cstdio>
#include <system_error>
#include <unistd.h>

namespace kalvero {

namespace {

// A run shorter than this shows nothing; over this time the rate is known well enough to
// tell the time left.
constexpr double firstFrameAfter = 1.0;
constexpr auto redrawInterval = std::chrono::milliseconds(200);
constexpr double mebibyte = 1024.0 * 1024.0;

std::string WithComma(double value) {
    char text[32];
    std::snprintf(text, sizeof text, "%.1f", value);
    std::string result = text;
    if (const auto dot = result.find('.'); dot != std::string::npos) {
        result[dot] = ',';
    }
    return result;
}

std::string Duration(double seconds) {
    const auto total = static_cast<long long>(std::ceil(seconds));
    char text[32];
    if (total >= 3600) {
        std::snprintf(text, sizeof text, "%lld:%02lld:%02lld", total / 3600, total / 60 % 60,
                      total % 60);
    } else {
        std::snprintf(text, sizeof text, "%lld:%02lld", total / 60, total % 60);
    }
    return text;
}

std::string Percent(int percent) {
    char text[16];
    std::snprintf(text, sizeof text, "%3d %%", percent);
    return text;
}

} // namespace

std::string ProgressText(const ProgressState& state) {
    std::string text = state.file.empty() ? "" : state.file + "   ";
    if (state.fileSize >= 0) {
        text += Percent(state.percent);
    } else {
        text += WithComma(static_cast<double>(state.bytesDone) / mebibyte) + " MiB";
    }
    if (state.wholePercent >= 0) {
        text += "   gesamt " + std::to_string(state.wholePercent) + " %";
    }
    if (state.writingToDisk) {
        return text + "   wird auf den Datenträger geschrieben …";
    }
    const double rate =
        state.seconds > 0 ? static_cast<double>(state.bytesCoded) / mebibyte / state.seconds : 0;
    text += "   " + WithComma(rate) + " MiB/s";
    const std::int64_t left = state.wholePercent >= 0 ? state.wholeLeft
                              : state.fileSize >= 0   ? state.fileSize - state.bytesDone
                                                      : -1;
    if (left >= 0 && rate > 0 && state.seconds >= firstFrameAfter) {
        text += "   noch " + Duration(std::max(static_cast<double>(left) / mebibyte / rate, 0.0));
    }
    return text;
}

ProgressLine::ProgressLine(int descriptor, bool shown, SignalCleanup& cleanup, int fileCount,
                           std::int64_t wholeSize)
    : descriptor_(descriptor), shown_(shown), cleanup_(cleanup), fileCount_(fileCount),
      wholeSize_(wholeSize) {}

ProgressLine::~ProgressLine() {
    Clear();
}

void ProgressLine::EndFile() {
    StopWaiting();
}

void ProgressLine::NextFile(int number, const std::string& name, std::int64_t wholeBefore) {
    if (fileCount_ > 1) {
        char counter[32];
        std::snprintf(counter, sizeof counter, "[%d/%d] ", number, fileCount_);
        state_.file = counter + name;
    }
    wholeBefore_ = wholeBefore;
    BeginFile(-1, false);
}

void ProgressLine::BeginFile(std::int64_t fileSize, bool flushed) {
    StopWaiting();
    state_.fileSize = fileSize;
    state_.percent = 0;
    state_.bytesDone = 0;
    flushed_ = flushed;
}

void ProgressLine::ProcessEvents() {
    if (!shown_) {
        return;
    }
    const Clock::time_point now = Clock::now();
    const double seconds = std::chrono::duration<double>(now - start_).count();
    // Read in full (an input of unknown size reports 100 only at its end): what follows is
    // the flush of the output, which a frame drawn now stands for.
    const bool writingToDisk = flushed_ && state_.percent == 100 &&
                               (state_.fileSize < 0 || state_.bytesDone >= state_.fileSize);
    if (seconds < firstFrameAfter) {
        if (writingToDisk && !waiting_.joinable()) {
            DrawWhenDue("\r\033[K" + ProgressText(Frame(firstFrameAfter, true)));
        }
        return;
    }
    StopWaiting(); // due by now: the frames come from here again
    if (drawn_ && now - lastDrawn_ < redrawInterval && !writingToDisk) {
        return;
    }
    lastDrawn_ = now;
    Draw("\r\033[K" + ProgressText(Frame(seconds, writingToDisk)));
}

ProgressState ProgressLine::Frame(double seconds, bool writingToDisk) const {
    ProgressState state = state_;
    state.seconds = seconds;
    state.writingToDisk = writingToDisk;
    if (fileCount_ > 1 && wholeSize_ >= 0) {
        const std::int64_t done = std::min(wholeBefore_ + state_.bytesDone, wholeSize_);
        state.wholePercent = ProgressPercent(done, wholeSize_);
        state.wholeLeft = wholeSize_ - done;
    }
    return state;
}

void ProgressLine::DrawWhenDue(const std::string& text) {
    const Clock::time_point due = start_ + std::chrono::duration_cast<Clock::duration>(
                                               std::chrono::duration<double>(firstFrameAfter));
    try {
        waiting_ = std::jthread([this, text, due](const std::stop_token& stop) {
            std::unique_lock lock(drawing_);
            wake_.wait_until(lock, stop, due, [] { return false; });
            if (!stop.stop_requested()) {
                DrawHeld(text);
            }
        });
    } catch (const std::system_error&) {
        // No thread to be had (a process limit): the run goes on without that early frame.
    }
}

void ProgressLine::StopWaiting() {
    if (waiting_.joinable()) {
        waiting_.request_stop();
        waiting_.join();
    }
}

void ProgressLine::Clear() {
    StopWaiting();
    const std::lock_guard lock(drawing_);
    if (drawn_) {
        DrawHeld("\r\033[K");
        drawn_ = false;
        cleanup_.SetProgressLineShown(false);
    }
}

void ProgressLine::Draw(const std::string& text) {
    const std::lock_guard lock(drawing_);
    DrawHeld(text);
}

void ProgressLine::DrawHeld(const std::string& text) {
    if (!WriteAllOrGiveUp(descriptor_, text)) {
        return; // a failing terminal does not end the run
    }
    if (!drawn_) {
        drawn_ = true;
        cleanup_.SetProgressLineShown(true);
    }
}

} // namespace kalvero
