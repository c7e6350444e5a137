// A new file written beside the one it replaces and renamed over it only once it is complete,
// so that a failed or interrupted run never damages the old file nor leaves a partial new one.
#pragma once

#include "ByteFile.h"
#include "FileSystem.h"

#include <optional>
#include <string>

namespace kalvero {

class ReplacementFile {
  public:
    // Creates a temporary file in the folder of `targetPath`. With `keptMode` (the permission
    // bits of the file being replaced) it gets those bits; without, the usual ones of a new
    // file. `shownPath` names the output in error messages. Throws FileError(Create) or
    // FileError(Permissions).
    ReplacementFile(FileSystem& files, std::string targetPath, std::string shownPath,
                    std::optional<mode_t> keptMode);
    ~ReplacementFile(); // removes the temporary file unless it was committed
    ReplacementFile(const ReplacementFile&) = delete;
    ReplacementFile& operator=(const ReplacementFile&) = delete;

    ByteFile& File() { return file_; }
    const std::string& TemporaryPath() const { return temporaryPath_; }

    // Flushes, closes and renames the temporary file over the target. Throws FileError; the
    // temporary file is then removed by the destructor.
    void Commit();
    // Closes and removes the temporary file; the target stays as it was.
    void Discard() noexcept;

  private:
    FileSystem& files_;
    std::string targetPath_;
    std::string temporaryPath_;
    ByteFile file_;
    bool done_ = false;
};

} // namespace kalvero
