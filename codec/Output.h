// Where a run's output goes, decided in one place: a new file put in the output's place only
// when the run is complete (nothing stands there yet, or a regular file), or the file that is
// there written directly (a device, a FIFO, an adopted descriptor such as standard output).
#pragma once

#include "ByteFile.h"
#include "FileSystem.h"
#include "OutputPlace.h"
#include "OutputRules.h"
#include "ReplacementFile.h"

#include <functional>
#include <memory>
#include <optional>
#include <string>
#include <sys/stat.h>

namespace kalvero {

class Output {
  public:
    // Opens the output at `path` under `rules`. A new output gets at most `newFileMode`'s
    // permission bits. A symbolic link is followed (one leading nowhere is refused). Throws
    // FileError; nothing is left behind then.
    static Output Open(FileSystem& files, const std::string& path, const OutputRules& rules,
                       mode_t newFileMode);
    // As Open, for the entry `name` of the open `folder`, which stays open while the output is:
    // a symbolic link there is not followed but replaced by the new file (with Refuse, refused
    // as an existing file is), so that what it leads to stays as it is.
    static Output OpenAt(FileSystem& files, int folder, const std::string& name,
                         const std::string& path, const OutputRules& rules, mode_t newFileMode);
    // Takes over an open file (standard output), written directly; refused with
    // FileError(SameAsInput) when it is `input`, the run's input file, itself.
    static Output Adopt(ByteFile file, const std::optional<struct stat>& input);

    ~Output(); // discards what was not kept
    Output(Output&&) noexcept = default;
    Output& operator=(Output&&) noexcept = default;
    Output(const Output&) = delete;
    Output& operator=(const Output&) = delete;

    ByteFile& File();
    bool IsOpen() const;
    // Written where it is, so that a failed run leaves there what it wrote; else a new file that
    // takes the output's place only when kept. Still answers once the output is closed.
    bool WrittenDirectly() const { return writtenDirectly_; }

    // Whether the new file takes the place of `file`, found at the output's name at opening.
    bool Replaces(const struct stat& file) const;
    // What stands at the output's name now, like fstatat: 0, or -1 and errno (ENOENT for a
    // direct output, which takes no name).
    int StatusAtName(struct stat& status) const;

    // Closes a direct output. A new file is flushed to the disk, `lastCheck` runs (it throws to
    // refuse the file) as close before the new file takes the output's name as the system
    // allows, the file is put in place and its folder flushed, so that a power cut after Keep
    // returns keeps it. Throws FileError; a new file is then gone and the old one unchanged
    // (see ReplacementFile::Commit for a failed flush of the folder).
    void Keep(const std::function<void()>& lastCheck);
    // Closes; a new file is removed and the old one stays as it was.
    void Discard() noexcept;

  private:
    static Output At(FileSystem& files, OutputPlace place, const std::string& path,
                     const OutputRules& rules, mode_t newFileMode);
    Output(ByteFile direct, std::unique_ptr<ReplacementFile> replacement);

    ByteFile direct_;
    std::unique_ptr<ReplacementFile> replacement_;
    bool writtenDirectly_;
};

} // namespace kalvero
