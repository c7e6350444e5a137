#include "ProgressLine.h"

#include "BlockFileCodec.h"
#include "SignalsHeld.h"
#include "Terminal.h"
#include "Utf8.h"
#include "VisibleText.h"

#include <algorithm>
#include <cmath>
#include <cstdio>
#include <cstdlib>
#include <string_view>
#include <sys/ioctl.h>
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

// The first `characters` characters of `text`.
std::string_view Front(std::string_view text, std::size_t characters) {
    std::size_t end = 0;
    for (std::size_t n = 0; n < characters && end < text.size(); ++n) {
        end += std::max<std::size_t>(SequenceLength(text.substr(end)), 1);
    }
    return text.substr(0, end);
}

// The last `characters` characters of `text`, which is well-formed UTF-8.
std::string_view Back(std::string_view text, std::size_t characters) {
    std::size_t start = text.size();
    for (std::size_t n = 0; n < characters && start > 0; ++n) {
        do {
            --start;
        } while (start > 0 && IsContinuation(text[start]));
    }
    return text.substr(start);
}

// `name` in at most `characters` characters: its start and its end, which tell most about a
// file, around an ellipsis.
std::string ShortenedInTheMiddle(std::string_view name, std::size_t characters) {
    if (CharacterCount(name) <= characters) {
        return std::string(name);
    }
    if (characters == 0) {
        return "";
    }
    const std::size_t back = (characters - 1) / 2;
    return std::string(Front(name, characters - 1 - back)) + "…" + std::string(Back(name, back));
}

// The terminal's width on `descriptor`, or 0 when it is not known.
std::size_t TerminalColumns(int descriptor) {
    winsize size{};
    return ::ioctl(descriptor, TIOCGWINSZ, &size) == 0 ? size.ws_col : 0;
}

// The figures of a frame, without the file.
std::string Figures(const ProgressState& state) {
    std::string text;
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

} // namespace

std::string ProgressText(const ProgressState& state, std::size_t columns) {
    const std::string figures = Figures(state);
    if (state.counter.empty()) {
        return columns == 0 ? figures : std::string(Front(figures, columns));
    }
    const std::string head = state.counter + " ";
    constexpr std::string_view gap = "   ";
    std::string name = state.name;
    if (columns > 0) {
        const std::size_t fixed = CharacterCount(head) + gap.size() + CharacterCount(figures);
        // Less than a character and the ellipsis would tell nothing: the name goes.
        name = fixed + 2 <= columns ? ShortenedInTheMiddle(name, columns - fixed) : "";
    }
    std::string text = name.empty() ? state.counter + std::string(gap) + figures
                                    : head + name + std::string(gap) + figures;
    return columns == 0 ? text : std::string(Front(text, columns));
}

bool TakesEscapes(const char* term) {
    return term != nullptr && *term != '\0' && std::string_view(term) != "dumb";
}

ProgressLine::ProgressLine(int descriptor, bool shown, SignalCleanup& cleanup, int fileCount,
                           std::int64_t wholeSize)
    : descriptor_(descriptor), shown_(shown), escapes_(TakesEscapes(std::getenv("TERM"))),
      cleanup_(cleanup), fileCount_(fileCount), wholeSize_(wholeSize) {}

ProgressLine::~ProgressLine() {
    Clear();
}

void ProgressLine::EndFile() {
    StopWaiting();
}

void ProgressLine::NextFile(int number, const std::string& path, std::int64_t wholeBefore) {
    if (fileCount_ > 1) {
        char counter[32];
        std::snprintf(counter, sizeof counter, "[%d/%d]", number, fileCount_);
        state_.counter = counter;
        state_.name = VisibleText(path.substr(path.rfind('/') + 1));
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
            DrawWhenDue(Frame(firstFrameAfter, true));
        }
        return;
    }
    StopWaiting(); // due by now: the frames come from here again
    if (drawn_ && now - lastDrawn_ < redrawInterval && !writingToDisk) {
        return;
    }
    lastDrawn_ = now;
    Draw(Frame(seconds, writingToDisk));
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

void ProgressLine::DrawWhenDue(const ProgressState& frame) {
    const Clock::time_point due = start_ + std::chrono::duration_cast<Clock::duration>(
                                               std::chrono::duration<double>(firstFrameAfter));
    try {
        // Started with every signal held: the clean-up runs on the run's own thread.
        const SignalsHeld held;
        waiting_ = std::jthread([this, frame, due](const std::stop_token& stop) {
            std::unique_lock lock(drawing_);
            wake_.wait_until(lock, stop, due, [] { return false; });
            if (!stop.stop_requested()) {
                const auto [text, length] = Line(frame);
                DrawHeld(text, length);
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
        std::string clear = "\r";
        if (escapes_) {
            clear += "\033[K";
        } else {
            clear.append(drawnLength_, ' ');
            clear += '\r';
        }
        WriteAllOrGiveUp(descriptor_, clear);
        drawn_ = false;
        drawnLength_ = 0;
        cleanup_.SetProgressLineShown(false);
    }
}

std::pair<std::string, std::size_t> ProgressLine::Line(const ProgressState& frame) const {
    // The last column stays free: a line that fills it makes some terminals wrap.
    const std::size_t columns = TerminalColumns(descriptor_);
    const std::string text = ProgressText(frame, columns > 1 ? columns - 1 : 0);
    const std::size_t length = CharacterCount(text);
    if (escapes_) {
        return {"\r" + text + "\033[K", length};
    }
    // Spaces over what the last frame left to the right of this one, within the line.
    const std::size_t left = columns > 1 ? std::min(drawnLength_, columns - 1) : drawnLength_;
    return {"\r" + text + std::string(left > length ? left - length : 0, ' '), length};
}

void ProgressLine::Draw(const ProgressState& frame) {
    const std::lock_guard lock(drawing_);
    const auto [text, length] = Line(frame);
    DrawHeld(text, length);
}

void ProgressLine::DrawHeld(const std::string& text, std::size_t length) {
    if (!WriteAllOrGiveUp(descriptor_, text)) {
        return; // a failing terminal does not end the run
    }
    drawnLength_ = length;
    drawn_ = true;
    cleanup_.SetProgressLineShown(true, escapes_ ? 0 : drawnLength_);
}

} // namespace kalvero
