// An observer that writes down every report, in order, as short lines of text.
#pragma once

#include "CodecObserver.h"

#include <string>
#include <vector>

namespace kalvero::testing {

// Each call adds exactly one line to reports, so the lines of different kinds stand in the order
// of the calls.
class RecordingObserver : public CodecObserver {
  public:
    void ShowProgress(int percent) override {
        reports.push_back("progress " + std::to_string(percent));
    }
    void ShowForeColor(const Colour& c) override { reports.push_back(ColourReport(c)); }
    // The line holds only the length of the source text. The contents go to the two other vectors,
    // so the first "block" line belongs to entry 0 of both.
    void ShowBlock(const ByteString& sourceText, const ByteString& codedText) override {
        reports.push_back("block " + std::to_string(sourceText.size()));
        sourceTexts.push_back(sourceText);
        codedTexts.push_back(codedText);
    }
    void ProcessEvents() override { reports.push_back("events"); }

    // Static, so that a test can build the line it expects without an observer: 1, 2 and 3 give
    // "colour 1,2,3".
    static std::string ColourReport(const Colour& c) {
        return "colour " + std::to_string(c.red) + "," + std::to_string(c.green) + "," +
               std::to_string(c.blue);
    }

    std::vector<std::string> reports;
    std::vector<ByteString> sourceTexts;
    std::vector<ByteString> codedTexts;
};

} // namespace kalvero::testing
