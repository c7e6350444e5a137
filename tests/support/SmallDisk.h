// A real, tiny file system for tests: a size-limited tmpfs mounted on a folder in a mount
// namespace of this process alone, so the rest of the machine never sees it.
#pragma once

#include <cstddef>
#include <optional>
#include <string>

namespace kalvero::testing {

struct SmallDiskOrWhyNot;

class SmallDisk {
  public:
    // Makes the folder `path` where it is missing and mounts a small disk of `bytes` on it: the
    // one way the tests that fill a disk ask for one, and skip with `whyNot` where there is none.
    static SmallDiskOrWhyNot MountOnFolder(const std::string& path, std::size_t bytes,
                                           std::optional<std::size_t> inodes = std::nullopt);
    // Mounts a tmpfs of `bytes` (and at most `inodes` files and folders, when given) on the
    // existing folder `path`. nullopt when this process may not, with the reason in `whyNot`.
    static std::optional<SmallDisk> Mount(const std::string& path, std::size_t bytes,
                                          std::optional<std::size_t> inodes, std::string& whyNot);
    ~SmallDisk(); // unmounts
    SmallDisk(SmallDisk&& other) noexcept;
    SmallDisk& operator=(SmallDisk&&) = delete;
    SmallDisk(const SmallDisk&) = delete;
    SmallDisk& operator=(const SmallDisk&) = delete;

    const std::string& Path() const { return path_; }
    // Mounts it again, read-only, with what it holds. Throws std::system_error.
    void MakeReadOnly();
    std::size_t BytesUsed() const;

  private:
    explicit SmallDisk(std::string path) : path_(std::move(path)) {}
    std::string path_;
};

struct SmallDiskOrWhyNot {
    std::optional<SmallDisk> disk;
    std::string whyNot; // "no small file system to fill: ..." when there is no disk
};

} // namespace kalvero::testing
