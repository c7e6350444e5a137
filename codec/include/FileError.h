// A failed file operation: which operation, on which file, and the system's error code.
#pragma once

#include <stdexcept>
#include <string>

namespace kalvero {

enum class FileOperation {
    Open,
    Size,
    Create,
    Read,
    Write,
    Close,
    Rename,
    Sync,         // flushing a finished output to the disk before it replaces the old file
    SyncFolder,   // flushing the folder after the new file took its name: it is in place
    Permissions,  // giving a replacement file the permission bits of the file it replaces
    Changed,      // the input changed while it was read; the error code is 0
    DanglingLink, // the output is a symbolic link that leads nowhere: nothing is written through it
    SameAsInput,  // standard output is the input file itself; the error code is 0
    ToTerminal,   // the output is a terminal, which coded bytes would garble; the error code is 0
    NoReader      // the output is a FIFO that no one reads, and the run may not wait; code 0
};

// what() is the German sentence of GermanErrorText, ready for a message box or standard error.
class FileError : public std::runtime_error {
  public:
    FileError(FileOperation operation, std::string path, int errorCode);

    FileOperation Operation() const { return operation_; }
    const std::string& Path() const { return path_; }
    int ErrorCode() const { return errorCode_; }

  private:
    FileOperation operation_;
    std::string path_;
    int errorCode_;
};

} // namespace kalvero
