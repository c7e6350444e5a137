// German messages for file errors and incomplete outputs, shared by every front end.
#pragma once

#include "FileError.h"

#include <exception>
#include <string>

namespace kalvero {

// One German sentence naming the operation, the file and the reason, e.g.
// "Die Datei „/tmp/x“ konnte nicht geöffnet werden: Zugriff verweigert."
std::string GermanErrorText(const FileError& error);
std::string GermanErrorText(FileOperation operation, const std::string& path, int errorCode);

// The reason alone: words of our own for the common codes, else the system's text and the code.
std::string ErrorReasonText(int errorCode);

// Any failure that ends a run, for a front end's last catch: the German text of a FileError or
// a PasswordError, words of our own for a lack of memory or a failed system call, else the
// exception's own text.
std::string FailureText(const std::exception& error);

// Added to the message of a failed run that was to replace an existing file.
std::string OldFileKeptText(const std::string& outputPath);

// Added to the message of a run whose input changed while it was read: a new file is discarded,
// while an output written directly (standard output, a device, a FIFO) holds a useless mixture.
std::string ChangedInputOutputText(const std::string& outputPath, bool writtenDirectly);

// For a run whose output could not take every byte (a full disk).
std::string IncompleteOutputText(const std::string& outputPath);

} // namespace kalvero
