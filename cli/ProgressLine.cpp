#include "ProgressLine.h"

#include "Terminal.h"

#include <algorithm>
#include <cmath>
#include <cstdio>
#include <unistd.h>

namespace kalvero {

namespace {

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

} // namespace

std::string ProgressText(int percent, std::int64_t bytesDone, std::int64_t fileSize,
                         double seconds) {
    const double rate = seconds > 0 ? static_cast<double>(bytesDone) / mebibyte / seconds : 0;
    std::string text;
    if (fileSize >= 0) {
        char head[16];
        std::snprintf(head, sizeof head, "%3d %%", percent);
        text = head;
    } else {
        text = WithComma(static_cast<double>(bytesDone) / mebibyte) + " MiB";
    }
    text += "   " + WithComma(rate) + " MiB/s";
    if (fileSize >= 0 && rate > 0) {
        const double left = static_cast<double>(fileSize - bytesDone) / mebibyte / rate;
        text += "   noch " + Duration(std::max(left, 0.0));
    }
    return text;
}

ProgressLine::ProgressLine(int descriptor, bool shown, std::int64_t fileSize,
                           SignalCleanup& cleanup)
    : descriptor_(descriptor), shown_(shown), fileSize_(fileSize), cleanup_(cleanup) {}

ProgressLine::~ProgressLine() {
    Clear();
}

void ProgressLine::ProcessEvents() {
    if (!shown_) {
        return;
    }
    const Clock::time_point now = Clock::now();
    // The first block shows the line at once; later ones only as often as the eye follows.
    if (drawn_ && now - lastDrawn_ < redrawInterval) {
        return;
    }
    lastDrawn_ = now;
    const double seconds = std::chrono::duration<double>(now - start_).count();
    Draw("\r\033[K" + ProgressText(percent_, bytes_, fileSize_, seconds));
}

void ProgressLine::Clear() {
    if (drawn_) {
        Draw("\r\033[K");
        drawn_ = false;
        cleanup_.SetProgressLineShown(false);
    }
}

void ProgressLine::Draw(const std::string& text) {
    if (!WriteAllOrGiveUp(descriptor_, text)) {
        return; // a failing terminal does not end the run
    }
    if (!drawn_) {
        drawn_ = true;
        cleanup_.SetProgressLineShown(true);
    }
}

} // namespace kalvero
