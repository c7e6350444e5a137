// kalvero-cli's lines on standard error, each behind the program's name.
#pragma once

#include "CommandLine.h"
#include "ErrorText.h"
#include "FileError.h"

#include <string>

namespace kalvero {

// How the standard streams are named in messages.
inline const std::string StandardInputName = NotAFileName("die Standardeingabe");
inline const std::string StandardOutputName = NotAFileName("die Standardausgabe");

// "kalvero-cli: " and `message` as a line on standard error.
void Say(const std::string& message);

// Says `message` and gives back `status`.
int Fail(int status, const std::string& message);

// Says `error`; a terminal refused as the output is a usage error, anything else a file error.
int FailOnFile(const FileError& error);

// What a file has become once coded: "verschlüsselt", "entschlüsselt", "umgeschlüsselt".
std::string DoneAs(const CommandLine& line);

} // namespace kalvero
