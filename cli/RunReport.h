// How far a kalvero-cli run over several files got, kept where a signal's handler can say it:
// the files coded so far and the one in hand.
#pragma once

#include "CommandLine.h"
#include "FileRun.h"
#include "SignalCleanup.h"

#include <string>

namespace kalvero {

class RunReport {
  public:
    // Registered with `cleanup` for its lifetime.
    RunReport(const CommandLine& line, SignalCleanup& cleanup);
    ~RunReport();
    RunReport(const RunReport&) = delete;
    RunReport& operator=(const RunReport&) = delete;

    // `run` is about to be coded.
    void Begin(const FileRun& run);
    // The file begun last is being written to `file`, which takes its output's name when kept.
    void Made(const FileId& file);
    // The file begun last is over: coded, or not.
    void End(bool coded);

  private:
    const CommandLine& line_;
    SignalCleanup& cleanup_;
    const std::string nothingYet_;
    std::string finished_;
    FileInHand inHand_;
};

} // namespace kalvero
