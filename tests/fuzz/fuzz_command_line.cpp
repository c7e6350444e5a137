// Arbitrary command lines (the arguments split at zero bytes): parsing never crashes, refuses
// with one showable German line, and what it takes is consistent: descriptors that exist as
// numbers, a thread count in range, no two ways to one password or to the outputs, files for
// the forms that take several.
#include "CommandLine.h"
#include "ShownText.h"

#include <cstdint>
#include <string>
#include <vector>

namespace {

using kalvero::fuzzing::Expect;

void ExpectConsistent(const kalvero::CommandLine& line) {
    using Action = kalvero::CommandLine::Action;
    if (line.action != Action::Code) {
        return;
    }
    Expect(!line.passwordDescriptor || *line.passwordDescriptor >= 0);
    Expect(!line.newPasswordDescriptor || *line.newPasswordDescriptor >= 0);
    Expect(!(line.passwordFile && line.passwordDescriptor));
    Expect(!(line.newPasswordFile && line.newPasswordDescriptor));
    Expect(line.rekey || (!line.newPasswordFile && !line.newPasswordDescriptor));
    Expect(!line.threads || (*line.threads >= 1 && *line.threads <= 1024));
    Expect(!(line.outputFolder && line.inPlace));
    Expect(!line.recursive || line.CodesSeveralFiles());
    if (line.CodesSeveralFiles() || line.rekey) {
        Expect(!line.inputs.empty());
    }
}

} // namespace

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
    std::vector<std::string> arguments(1);
    for (std::size_t i = 0; i < size && arguments.size() <= 64; ++i) {
        if (data[i] == 0) {
            arguments.emplace_back();
        } else {
            arguments.back().push_back(static_cast<char>(data[i]));
        }
    }
    if (size == 0) {
        arguments.clear();
    }
    try {
        ExpectConsistent(kalvero::ParseCommandLine(arguments));
    } catch (const kalvero::UsageError& error) {
        kalvero::fuzzing::ExpectShowable(error.what());
    }
    return 0;
}
