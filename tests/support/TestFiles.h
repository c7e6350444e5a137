// Scratch folders and file contents for tests that work on real files.
#pragma once

#include "ByteString.h"

#include <cstdint>
#include <filesystem>
#include <optional>
#include <string>
#include <sys/types.h>
#include <vector>

namespace kalvero {
class BlockFileCodec;
class FileSystem;
} // namespace kalvero

namespace kalvero::testing {

// A fresh folder under the system's temporary folder, removed with everything in it.
class ScratchFolder {
  public:
    ScratchFolder();
    ~ScratchFolder();
    ScratchFolder(const ScratchFolder&) = delete;
    ScratchFolder& operator=(const ScratchFolder&) = delete;

    const std::filesystem::path& Path() const { return path_; }
    std::string File(const std::string& name) const { return (path_ / name).string(); }
    // Names of the entries, sorted; shows leftover temporary files.
    std::vector<std::string> Entries() const;

  private:
    std::filesystem::path path_;
};

// Bytes that differ from block to block and take every value.
ByteString PatternBytes(std::size_t length, std::uint32_t seed = 1);

void WriteBytes(const std::string& path, const ByteString& bytes);
ByteString ReadBytes(const std::string& path);

// Opens `path` through `files` (created or emptied) and gives it to `codec` as an output written
// where it is, as standard output redirected to a file is: a failed run leaves there what it
// wrote.
void AdoptFileAsOutput(BlockFileCodec& codec, FileSystem& files, const std::string& path);

// The length of the output process `pid` is writing in `folder` and has not put in place yet: a
// file without a name that it holds open there, or a hidden ".kalvero-" file; nullopt if none.
std::optional<std::uintmax_t> OutputInProgress(pid_t pid, const std::filesystem::path& folder);

} // namespace kalvero::testing
