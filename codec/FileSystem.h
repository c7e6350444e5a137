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
class FileSystem {
  public:
    virtual ~FileSystem() = default;

    virtual int Open(const std::string& path, int flags, mode_t mode) = 0;
    virtual int Status(const std::string& path, struct stat& status) = 0;
    virtual int StatusOfOpen(int descriptor, struct stat& status) = 0;
    virtual ssize_t Read(int descriptor, void* buffer, std::size_t count) = 0;
    virtual ssize_t Write(int descriptor, const void* buffer, std::size_t count) = 0;
    virtual int Sync(int descriptor) = 0;
    virtual int ChangeMode(int descriptor, mode_t mode) = 0;
    virtual int Close(int descriptor) = 0;
    virtual int Rename(const std::string& from, const std::string& to) = 0;
    virtual int Remove(const std::string& path) = 0;
    // Like readv and writev. By default one Read or Write of the first piece that is not empty,
    // which is a valid short transfer: a layer that only knows single buffers still works.
    virtual ssize_t ReadVector(int descriptor, const iovec* pieces, int count);
    virtual ssize_t WriteVector(int descriptor, const iovec* pieces, int count);

    // True when something of that name exists (a dangling symbolic link does not count).
    bool Exists(const std::string& path);
};

class PosixFileSystem final : public FileSystem {
  public:
    int Open(const std::string& path, int flags, mode_t mode) override;
    int Status(const std::string& path, struct stat& status) override;
    int StatusOfOpen(int descriptor, struct stat& status) override;
    ssize_t Read(int descriptor, void* buffer, std::size_t count) override;
    ssize_t Write(int descriptor, const void* buffer, std::size_t count) override;
    int Sync(int descriptor) override;
    int ChangeMode(int descriptor, mode_t mode) override;
    int Close(int descriptor) override;
    int Rename(const std::string& from, const std::string& to) override;
    int Remove(const std::string& path) override;
    ssize_t ReadVector(int descriptor, const iovec* pieces, int count) override;
    ssize_t WriteVector(int descriptor, const iovec* pieces, int count) override;
};

} // namespace kalvero
