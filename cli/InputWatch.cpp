/*
 * Counts the bytes reported and compares them with the length and modification time the input had
 * at construction. It expects rounds of ShowProgress, ShowBlock if bytes arrived, then
 * ProcessEvents; a round without a block triggers the closing check. A mismatch leaves as an
 * exception.
 */
#include "InputWatch.h"

#include <sys/stat.h>
#include <utility>

namespace kalvero {

InputWatch::InputWatch(ByteFile copy, CodecObserver& inner)
    : copy_(std::move(copy)), inner_(inner) {
    const struct stat status = copy_.Status();
    watched_ = S_ISREG(status.st_mode);
    sizeAtStart_ = static_cast<std::int64_t>(status.st_size);
    changedAtStart_ = status.st_mtim;
}

void InputWatch::ShowProgress(int percent) {
    blockSinceRead_ = false;
    inner_.ShowProgress(percent);
}

void InputWatch::ShowBlock(const ByteString& sourceText, const ByteString& codedText) {
    blockSinceRead_ = true;
    bytesRead_ += static_cast<std::int64_t>(sourceText.size());
    // With 100 bytes at the start, blocks of 64 and 64 make 128, so Check throws before `inner_`
    // sees the second.
    if (watched_ && bytesRead_ > sizeAtStart_) {
        Check(); // grown: no need to read on
    }
    inner_.ShowBlock(sourceText, codedText);
}

void InputWatch::ProcessEvents() {
    inner_.ProcessEvents();
    // A read that delivered nothing: the end of the input.
    if (watched_ && !blockSinceRead_) {
        Check();
    }
}

void InputWatch::Check() {
    const struct stat now = copy_.Status();
    // The count catches a file cut short during reading, the length bytes appended after the last
    // read, the time a rewrite of equal length.
    if (bytesRead_ == sizeAtStart_ && static_cast<std::int64_t>(now.st_size) == sizeAtStart_ &&
        now.st_mtim.tv_sec == changedAtStart_.tv_sec &&
        now.st_mtim.tv_nsec == changedAtStart_.tv_nsec) {
        return;
    }
    throw InputChanged(
        "Die Datei „" + copy_.Path() + "“ wurde während des Lesens verändert (beim Öffnen " +
        std::to_string(sizeAtStart_) + " Bytes, gelesen " + std::to_string(bytesRead_) +
        " Bytes, jetzt " + std::to_string(static_cast<std::int64_t>(now.st_size)) + " Bytes).");
}

} // namespace kalvero
