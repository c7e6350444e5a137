#include "Messages.h"

#include "ErrorText.h"
#include "KalveroCli.h"
#include "RunSummary.h"

#include <cerrno>
#include <iostream>

namespace kalvero {

void Say(const std::string& message) {
    std::cerr << "kalvero-cli: " << message << std::endl;
}

int Fail(int status, const std::string& message) {
    Say(message);
    return status;
}

int FailOnFile(const FileError& error) {
    std::string text = GermanErrorText(error);
    // ENODEV from any operation other than Open keeps the plain text, without the standard input
    // hint.
    if (error.Operation() == FileOperation::Open && error.ErrorCode() == ENODEV) {
        text += " Ein Gerät wird nur über die Standardeingabe („-“) gelesen.";
    }
    return Fail(error.Operation() == FileOperation::ToTerminal ? ExitUsage : ExitFileError, text);
}

std::string DoneAs(const CommandLine& line) {
    return line.rekey ? "umgeschlüsselt" : CodedAsText(line.direction);
}

} // namespace kalvero
