// German messages for file errors and incomplete outputs, shared by every front end.
#pragma once

#include "FileError.h"

#include <exception>
#include <string>
#include <string_view>

namespace kalvero {

// One German sentence naming the operation, the file and the reason, e.g.
// "Die Datei „/tmp/x“ konnte nicht geöffnet werden: Zugriff verweigert."
std::string GermanErrorText(const FileError& error);
std::string GermanErrorText(FileOperation operation, const std::string& path, int errorCode);

// A name for what is no file, given in place of a path (to the codec, in a FileError):
// messages show its `words` bare where they quote a path. `words` is a feminine noun with its
// article ("die Standardausgabe") or a name that takes none ("Dateideskriptor 9").
std::string NotAFileName(std::string_view words);

// How a message names `path` on its own: „x“, or the words of a NotAFileName.
std::string NameInText(const std::string& path);

// GermanErrorText for a folder: "Der Ordner „x“ konnte nicht angelegt werden: …".
std::string GermanFolderErrorText(FileOperation operation, const std::string& path, int errorCode);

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

// The message of a run that failed with `error` and was to write `outputPath`: FailureText,
// and for an input that changed while it was read what became of the output, as every front
// end says it.
std::string RunFailureText(const std::exception& error, const std::string& outputPath,
                           bool writtenDirectly);

// For a run whose output could not take every byte (a full disk).
std::string IncompleteOutputText(const std::string& outputPath);

} // namespace kalvero
