// The arguments of kalvero-cli, parsed: a command, its options and the file names.
#pragma once

#include "BlockCoding.h"

#include <optional>
#include <span>
#include <stdexcept>
#include <string>
#include <vector>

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
    // rekey: each file decoded under the password and encoded under the new one, in place;
    // `direction` is then unused.
    bool rekey = false;
    std::optional<std::string> newPasswordFile;
    std::optional<int> newPasswordDescriptor;
    // rekey: a file whose start decodes to what looks like random bytes is rekeyed too, instead
    // of being left as the sign of a wrong old password.
    bool evenIfRandom = false;
    // check: each file's start decoded in memory and judged, nothing written; under the
    // password, or under each line of `candidates` in turn. `direction` is then Decode.
    bool check = false;
    std::optional<std::string> candidates;
    std::optional<unsigned> threads; // none: DefaultThreads, at most ten
    // The two-name form.
    std::string input;  // "-" is standard input
    std::string output; // "-" is standard output
    // The forms for several files: each input coded into outputFolder, or in place.
    std::optional<std::string> outputFolder;
    bool inPlace = false;
    bool recursive = false; // inputs may be folders, taken with every file below them
    std::vector<std::string> inputs;

    bool CodesSeveralFiles() const { return outputFolder || inPlace; }
};

// `arguments` without the program name; options and names in any order, bundled short
// options, "--name=value", "--" ending the options. Throws UsageError.
CommandLine ParseCommandLine(std::span<const std::string> arguments);

// The short reminder under a usage error.
inline constexpr const char* UsageLine =
    "Aufruf: kalvero-cli encode|decode [OPTIONEN] EINGABE AUSGABE\n"
    "       kalvero-cli encode|decode [OPTIONEN] -o ORDNER EINGABE... | --in-place DATEI...\n"
    "       kalvero-cli rekey [OPTIONEN] DATEI...\n"
    "       kalvero-cli check [OPTIONEN] DATEI...\n"
    "(mehr mit --help)";

// The German --help text, ending with where the manual is.
std::string HelpText();

// The German --version text: the program and its version, then its copyright and licence.
std::string VersionText(const std::string& version, const std::string& copyright);

// The most threads --threads takes.
inline constexpr unsigned MaxThreads = 1024;

} // namespace kalvero
