// An observer that shows nothing, so that a benchmark times the codec alone.
#pragma once

#include "CodecObserver.h"

namespace kalvero {

class SilentObserver final : public CodecObserver {
  public:
    void ShowProgress(int) override {}
    void ShowForeColor(const Colour&) override {}
    void ShowBlock(const ByteString&, const ByteString&) override {}
    void ProcessEvents() override {}
};

} // namespace kalvero
