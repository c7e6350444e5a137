#include "FileSystem.h"

#include <cstdio>
#include <fcntl.h>
#include <unistd.h>

namespace kalvero {

bool FileSystem::Exists(const std::string& path) {
    struct stat status {};
    return Status(path, status) == 0;
}

ssize_t FileSystem::ReadVector(int descriptor, const iovec* pieces, int count) {
    for (int i = 0; i < count; ++i) {
        if (pieces[i].iov_len > 0) {
            return Read(descriptor, pieces[i].iov_base, pieces[i].iov_len);
        }
    }
    return 0;
}

ssize_t FileSystem::WriteVector(int descriptor, const iovec* pieces, int count) {
    for (int i = 0; i < count; ++i) {
        if (pieces[i].iov_len > 0) {
            return Write(descriptor, pieces[i].iov_base, pieces[i].iov_len);
        }
    }
    return 0;
}

int PosixFileSystem::Open(const std::string& path, int flags, mode_t mode) {
    return ::open(path.c_str(), flags | O_CLOEXEC, mode);
}

int PosixFileSystem::Status(const std::string& path, struct stat& status) {
    return ::stat(path.c_str(), &status);
}

int PosixFileSystem::StatusOfOpen(int descriptor, struct stat& status) {
    return ::fstat(descriptor, &status);
}

ssize_t PosixFileSystem::Read(int descriptor, void* buffer, std::size_t count) {
    return ::read(descriptor, buffer, count);
}

ssize_t PosixFileSystem::Write(int descriptor, const void* buffer, std::size_t count) {
    return ::write(descriptor, buffer, count);
}

int PosixFileSystem::Sync(int descriptor) {
    return ::fsync(descriptor);
}

int PosixFileSystem::ChangeMode(int descriptor, mode_t mode) {
    return ::fchmod(descriptor, mode);
}

int PosixFileSystem::Close(int descriptor) {
    return ::close(descriptor);
}

int PosixFileSystem::Rename(const std::string& from, const std::string& to) {
    return std::rename(from.c_str(), to.c_str());
}

int PosixFileSystem::Remove(const std::string& path) {
    return ::unlink(path.c_str());
}

ssize_t PosixFileSystem::ReadVector(int descriptor, const iovec* pieces, int count) {
    return ::readv(descriptor, pieces, count);
}

ssize_t PosixFileSystem::WriteVector(int descriptor, const iovec* pieces, int count) {
    return ::writev(descriptor, pieces, count);
}

} // namespace kalvero
