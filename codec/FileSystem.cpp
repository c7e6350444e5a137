/*
 * Passes each operation to the matching system call and hands back its result, with errno left for
 * the caller to read. Nothing is retried and no failure becomes an exception here; both are left
 * to the layer above. The calls that return a text of unknown length go through ReadGrowing, and
 * the attribute calls that take a name first turn folder and name into one path with ProcPath.
 */
#include "FileSystem.h"

#include "FileDescriptor.h"

#include <cerrno>
#include <climits>
#include <cstdio>
#include <fcntl.h>
#include <sys/xattr.h>
#include <unistd.h>

namespace kalvero {

namespace {

// The attribute calls take paths only: a name in an open folder is reached through /proc, which
// also keeps folders deeper than PATH_MAX within reach.
std::string ProcPath(int folder, const std::string& name) {
    // Folder 7 and "a.txt" give "/proc/self/fd/7/a.txt". AT_FDCWD is no real descriptor and has no
    // entry there, and an absolute name ignores the folder, as it does in the *at calls.
    if (folder == AT_FDCWD || (!name.empty() && name.front() == '/')) {
        return name;
    }
    return "/proc/self/fd/" + std::to_string(folder) + "/" + name;
}

// Calls `get` with a buffer that grows until the value fits.
template <typename Get> int ReadGrowing(std::string& value, Get get) {
    // The sizes tried are 256, 1024, 4096 and so on, four times larger each round.
    std::size_t size = 256;
    for (;;) {
        value.resize(size);
        const ssize_t n = get(value.data(), value.size());
        // A result that fills the buffer exactly counts as too small, because readlinkat cuts a
        // long text without an error. A value of 256 bytes thus takes a second call with 1024.
        if (n >= 0 && static_cast<std::size_t>(n) < value.size()) {
            value.resize(static_cast<std::size_t>(n));
            return 0;
        }
        // The attribute calls report a short buffer with ERANGE, which leads to another round;
        // other errors go back with errno untouched. `value` then still holds the enlarged buffer,
        // so it is meaningful only after a return of 0.
        if (n < 0 && errno != ERANGE) {
            return -1;
        }
        // Ends the growth: 64 MiB itself still passes this test, so the last size tried is 256
        // MiB.
        if (size > 64 * 1024 * 1024) {
            errno = E2BIG;
            return -1;
        }
        size *= 4;
    }
}

} // namespace

int FileSystem::StartWriteBack(int, off_t, off_t) {
    return 0;
}

// O_CLOEXEC keeps the descriptor from being inherited by a program this process starts. `mode`
// counts only when the flags can create a file.
int PosixFileSystem::Open(const std::string& path, int flags, mode_t mode) {
    return ::open(path.c_str(), flags | O_CLOEXEC, mode);
}

int PosixFileSystem::OpenAt(int folder, const std::string& name, int flags, mode_t mode) {
    return ::openat(folder, name.c_str(), flags | O_CLOEXEC, mode);
}

int PosixFileSystem::Status(const std::string& path, struct stat& status) {
    return ::stat(path.c_str(), &status);
}

int PosixFileSystem::StatusAt(int folder, const std::string& name, struct stat& status, int flags) {
    return ::fstatat(folder, name.c_str(), &status, flags);
}

int PosixFileSystem::StatusOfOpen(int descriptor, struct stat& status) {
    return ::fstat(descriptor, &status);
}

// readlinkat adds no terminating zero byte; the length comes from its return value alone.
int PosixFileSystem::ReadLinkAt(int folder, const std::string& name, std::string& target) {
    return ReadGrowing(target, [&](char* buffer, std::size_t size) {
        return ::readlinkat(folder, name.c_str(), buffer, size);
    });
}

int PosixFileSystem::Sync(int descriptor) {
    return ::fsync(descriptor);
}

int PosixFileSystem::SyncFolder(int folder) {
    // An O_PATH descriptor cannot be synced: the folder is opened again through it.
    const FileDescriptor readable(::openat(folder, ".", O_RDONLY | O_DIRECTORY | O_CLOEXEC));
    if (!readable.IsOpen()) {
        return -1;
    }
    // `readable` is closed only after this call, and its destructor restores errno, so the code of
    // a failed fsync reaches the caller.
    return ::fsync(readable.Get());
}

int PosixFileSystem::ChangeMode(int descriptor, mode_t mode) {
    return ::fchmod(descriptor, mode);
}

int PosixFileSystem::ChangeOwner(int descriptor, uid_t owner, gid_t group) {
    return ::fchown(descriptor, owner, group);
}

// Must not be repeated after EINTR: Linux has released the descriptor by then, and its number may
// already belong to another file.
int PosixFileSystem::Close(int descriptor) {
    return ::close(descriptor);
}

int PosixFileSystem::LinkAt(int fromFolder, const std::string& from, int toFolder,
                            const std::string& to, int flags) {
    return ::linkat(fromFolder, from.c_str(), toFolder, to.c_str(), flags);
}

int PosixFileSystem::RenameAt(int folder, const std::string& from, const std::string& to,
                              unsigned flags) {
    return ::renameat2(folder, from.c_str(), folder, to.c_str(), flags);
}

// With flags 0 a folder is refused, and a symbolic link is removed itself, not what it leads to.
int PosixFileSystem::RemoveAt(int folder, const std::string& name) {
    return ::unlinkat(folder, name.c_str(), 0);
}

int PosixFileSystem::ListAttributes(int folder, const std::string& name, std::string& names) {
    const std::string path = ProcPath(folder, name);
    return ReadGrowing(names, [&](char* buffer, std::size_t size) {
        return ::llistxattr(path.c_str(), buffer, size);
    });
}

// The value may contain zero bytes, so its size comes from the call; an empty value succeeds with
// an empty string.
int PosixFileSystem::GetAttribute(int folder, const std::string& name, const std::string& attribute,
                                  std::string& value) {
    const std::string path = ProcPath(folder, name);
    return ReadGrowing(value, [&](char* buffer, std::size_t size) {
        return ::lgetxattr(path.c_str(), attribute.c_str(), buffer, size);
    });
}

// Flags of 0 create the attribute or replace an existing one.
int PosixFileSystem::SetAttribute(int descriptor, const std::string& attribute,
                                  const std::string& value) {
    return ::fsetxattr(descriptor, attribute.c_str(), value.data(), value.size(), 0);
}

int PosixFileSystem::RemoveAttribute(int descriptor, const std::string& attribute) {
    return ::fremovexattr(descriptor, attribute.c_str());
}

// The system refuses a `count` above IOV_MAX with EINVAL, so longer lists must be split by the
// caller.
ssize_t PosixFileSystem::ReadVector(int descriptor, const iovec* pieces, int count) {
    return ::readv(descriptor, pieces, count);
}

ssize_t PosixFileSystem::WriteVector(int descriptor, const iovec* pieces, int count) {
    return ::writev(descriptor, pieces, count);
}

// Covers data pages only, not the file's metadata, so it cannot take the place of Sync.
int PosixFileSystem::StartWriteBack(int descriptor, off_t offset, off_t length) {
    return ::sync_file_range(descriptor, offset, length, SYNC_FILE_RANGE_WRITE);
}

} // namespace kalvero
