// A new file written beside the one it replaces and put in its place only once it is complete,
// so that a failed or interrupted run never damages the old file nor leaves a partial new one.
// The new file has no name until then (O_TMPFILE), so not even a kill or a power loss leaves it
// behind (a replacement has a hidden name for the instant before it is renamed into place);
// where the file system cannot make unnamed files it gets a hidden name, mode 0600.
#pragma once

#include "ByteFile.h"
#include "FileSystem.h"
#include "OutputPlace.h"
#include "OutputRules.h"

#include <functional>
#include <optional>
#include <string>

namespace kalvero {

class ReplacementFile {
  public:
    // Creates the new file in the folder of `place`. It replaces the file there with that
    // file's owner and group (where the process may set them), its permission bits without
    // setuid, setgid and sticky, and its extended attributes (ACLs among them); a new name gets
    // `newFileMode` as far as the umask lets it. `shownPath` names the output in errors. Every
    // hidden name the new file takes and drops is told to `hiddenName`, if given. Throws
    // FileError(Create) or FileError(Permissions).
    ReplacementFile(FileSystem& files, OutputPlace place, std::string shownPath, mode_t newFileMode,
                    ExistingOutput existing, HiddenNameListener hiddenName);
    ~ReplacementFile(); // removes the new file unless it was committed
    ReplacementFile(const ReplacementFile&) = delete;
    ReplacementFile& operator=(const ReplacementFile&) = delete;

    ByteFile& File() { return file_; }
    // What stood at the output's name when it was found (links followed); nullopt for a name
    // that was free.
    const std::optional<struct stat>& Replaced() const { return place_.Existing(); }
    // What stands at the output's name now, like fstatat: 0, or -1 and errno.
    int StatusAtName(struct stat& status) const;

    // Flushes the new file to the disk, runs `lastCheck` (which throws to refuse the file) just
    // before the new file takes the output's name, puts it in place and flushes the folder, so
    // that a power cut after Commit keeps the new file under its name. Throws FileError; the
    // new file is then gone and the old one unchanged, except after a failed flush of the
    // folder (FileError(SyncFolder)), when the new file is in place but may not outlast a power
    // cut.
    void Commit(const std::function<void()>& lastCheck);
    // Closes and removes the new file; the old one stays as it was.
    void Discard() noexcept;

  private:
    // Links the unnamed new file under `name` in the folder, like linkat: 0, or -1 and errno.
    int LinkUnnamed(const std::string& name);
    // Links the unnamed new file under a free hidden name in the folder.
    void TakeHiddenName();
    // The new file has the hidden name `hidden`: kept, and told.
    void TakeName(std::string hidden);
    void ApplyMetadata();
    void PutInPlace();
    void SyncFolder();
    // The hidden name is gone: forgotten, and told.
    void DropHiddenName() noexcept;

    FileSystem& files_;
    OutputPlace place_;
    std::string shownPath_;
    mode_t newFileMode_;
    ExistingOutput existing_;
    HiddenNameListener hiddenNameListener_;
    bool unnamed_ = false;
    std::string hiddenName_; // empty while the file has none
    ByteFile file_;
    bool done_ = false;
};

} // namespace kalvero
