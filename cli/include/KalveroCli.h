// kalvero-cli from its arguments to its exit status: parse, plan, run, report.
#pragma once

#include <span>
#include <string>

namespace kalvero {

inline constexpr int ExitDone = 0;
inline constexpr int ExitFileError = 1; // also an incomplete output or one not overwritten
inline constexpr int ExitUsage = 2;     // also a refused password

// `arguments` without the program name; messages go to standard error, help to standard output.
int RunKalveroCli(std::span<const std::string> arguments);

} // namespace kalvero
