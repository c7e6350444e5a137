// The arguments of kalvero-cli, parsed: a command, its options and the two file names.
#pragma once

#include "BlockCoding.h"

#include <optional>
#include <span>
#include <stdexcept>
#include <string>

namespace kalvero {

// A malformed command line; what() is a German message.
class UsageError : public std::runtime_error {
  public:
    using std::runtime_error::runtime_error;
};

struct CommandLine {
    enum class Action { Code, Help, Version };
    Action action = Action::Code;
    Direction direction = Direction::Encode;
    bool force = false;
    bool quiet = false;
    std::optional<std::string> passwordFile;
    std::optional<int> passwordDescriptor;
    std::optional<unsigned> threads; // none: one per hardware thread
    std::string input;               // "-" is standard input
    std::string output;              // "-" is standard output
};

// `arguments` without the program name. Throws UsageError.
CommandLine ParseCommandLine(std::span<const std::string> arguments);

// The German --help text.
std::string HelpText();

// The most threads --threads takes.
inline constexpr unsigned MaxThreads = 1024;

} // namespace kalvero
