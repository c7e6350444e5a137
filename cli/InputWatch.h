// Notices an input file that changes while it is read (another program truncates, appends to or
// rewrites it), so that the run fails before its output replaces anything.
#pragma once

#include "ByteFile.h"
#include "CodecObserver.h"

#include <cstdint>
#include <ctime>
#include <stdexcept>
#include <string>

namespace kalvero {

// An input that changed during the run; what() is a German message.
class InputChanged : public std::runtime_error {
  public:
    using std::runtime_error::runtime_error;
};

// Passes every report on to `inner`. When the input is a regular file, it throws InputChanged
// from the report of the final read (before the codec keeps the output) if the bytes read differ
// from the file's length at the start, or the file's length or time of change differ from then.
class InputWatch final : public CodecObserver {
  public:
    // `copy` is a descriptor of the input of its own (a duplicate), open for the run's length.
    InputWatch(ByteFile copy, CodecObserver& inner);

    void ShowProgress(int percent) override;
    void ShowForeColor(const Colour& colour) override { inner_.ShowForeColor(colour); }
    void ShowBlock(const ByteString& sourceText, const ByteString& codedText) override;
    void ProcessEvents() override;

  private:
    void Check();

    ByteFile copy_;
    CodecObserver& inner_;
    bool watched_ = false;
    std::int64_t sizeAtStart_ = 0;
    timespec changedAtStart_{};
    std::int64_t bytesRead_ = 0;
    bool blockSinceRead_ = false;
};

} // namespace kalvero
