// The byte-file access layer: the few POSIX calls the codec makes, behind one seam so that tests
// can make any of them fail with a chosen error code or accept fewer bytes than asked.
#pragma once

#include <cstddef>
#include <string>
#include <sys/stat.h>
#include <sys/types.h>
#include <sys/uio.h>

namespace kalvero {

// Each operation behaves like the POSIX call of the same role: -1 with errno set on failure.
// `folder` is an open folder (or AT_FDCWD) that a relative `name` is looked up in.
class FileSystem {
  public:
    virtual ~FileSystem() = default;

    virtual int Open(const std::string& path, int flags, mode_t mode) = 0;
    virtual int OpenAt(int folder, const std::string& name, int flags, mode_t mode) = 0;
    virtual int Status(const std::string& path, struct stat& status) = 0;
    // Like fstatat; `flags` 0 or AT_SYMLINK_NOFOLLOW.
    virtual int StatusAt(int folder, const std::string& name, struct stat& status, int flags) = 0;
    virtual int StatusOfOpen(int descriptor, struct stat& status) = 0;
    // The text of a symbolic link, like readlinkat.
    virtual int ReadLinkAt(int folder, const std::string& name, std::string& target) = 0;
    virtual int Sync(int descriptor) = 0;
    // Flushes the entries of the open folder (also one opened with O_PATH) to the disk, like
    // fsync of the folder opened for reading.
    virtual int SyncFolder(int folder) = 0;
    virtual int ChangeMode(int descriptor, mode_t mode) = 0;
    virtual int ChangeOwner(int descriptor, uid_t owner, gid_t group) = 0;
    virtual int Close(int descriptor) = 0;
    // Like linkat, renameat2 and unlinkat(…, 0).
    virtual int LinkAt(int fromFolder, const std::string& from, int toFolder, const std::string& to,
                       int flags) = 0;
    virtual int RenameAt(int folder, const std::string& from, const std::string& to,
                         unsigned flags) = 0;
    virtual int RemoveAt(int folder, const std::string& name) = 0;
    // Extended attributes of the file `name` in `folder` (not following a link there), and of
    // an open file. ListAttributes gives the names, each ended by a zero byte.
    virtual int ListAttributes(int folder, const std::string& name, std::string& names) = 0;
    virtual int GetAttribute(int folder, const std::string& name, const std::string& attribute,
                             std::string& value) = 0;
    virtual int SetAttribute(int descriptor, const std::string& attribute,
                             const std::string& value) = 0;
    virtual int RemoveAttribute(int descriptor, const std::string& attribute) = 0;
    // Like readv and writev.
    virtual ssize_t ReadVector(int descriptor, const iovec* pieces, int count) = 0;
    virtual ssize_t WriteVector(int descriptor, const iovec* pieces, int count) = 0;
    // Starts writing `length` bytes from `offset` to the disk without waiting for them, like
    // sync_file_range with SYNC_FILE_RANGE_WRITE, so that a later Sync waits only for the rest.
    // By default nothing is started, which leaves it all to Sync.
    virtual int StartWriteBack(int descriptor, off_t offset, off_t length);
};

// The real calls; tests derive from it to change a few of them.
class PosixFileSystem : public FileSystem {
  public:
    int Open(const std::string& path, int flags, mode_t mode) override;
    int OpenAt(int folder, const std::string& name, int flags, mode_t mode) override;
    int Status(const std::string& path, struct stat& status) override;
    int StatusAt(int folder, const std::string& name, struct stat& status, int flags) override;
    int StatusOfOpen(int descriptor, struct stat& status) override;
    int ReadLinkAt(int folder, const std::string& name, std::string& target) override;
    int Sync(int descriptor) override;
    int SyncFolder(int folder) override;
    int ChangeMode(int descriptor, mode_t mode) override;
    int ChangeOwner(int descriptor, uid_t owner, gid_t group) override;
    int Close(int descriptor) override;
    int LinkAt(int fromFolder, const std::string& from, int toFolder, const std::string& to,
               int flags) override;
    int RenameAt(int folder, const std::string& from, const std::string& to,
                 unsigned flags) override;
    int RemoveAt(int folder, const std::string& name) override;
    int ListAttributes(int folder, const std::string& name, std::string& names) override;
    int GetAttribute(int folder, const std::string& name, const std::string& attribute,
                     std::string& value) override;
    int SetAttribute(int descriptor, const std::string& attribute,
                     const std::string& value) override;
    int RemoveAttribute(int descriptor, const std::string& attribute) override;
    ssize_t ReadVector(int descriptor, const iovec* pieces, int count) override;
    ssize_t WriteVector(int descriptor, const iovec* pieces, int count) override;
    int StartWriteBack(int descriptor, off_t offset, off_t length) override;
};

} // namespace kalvero
