/*
 * Carries a failed operation, its path and its code, with a German sentence as what().
 */
#include "FileError.h"

#include "ErrorText.h"

#include <utility>

namespace kalvero {

// The base class is initialised before the members, so the message is composed while `path` still
// holds its text.
FileError::FileError(FileOperation operation, std::string path, int errorCode)
    : std::runtime_error(GermanErrorText(operation, path, errorCode)), operation_(operation),
      path_(std::move(path)), errorCode_(errorCode) {}

} // namespace kalvero
