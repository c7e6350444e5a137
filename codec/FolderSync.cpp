/*
 * Flushes a folder's entries to the disk and turns failure into FileError; the path form opens the
 * folder and passes its descriptor to the other, which leaves it open.
 */
#include "FolderSync.h"

#include "FileDescriptor.h"
#include "FileError.h"
#include "FileSystem.h"

#include <cerrno>
#include <fcntl.h>

namespace kalvero {

void SyncFolder(int folder, const std::string& shownPath) {
    PosixFileSystem files;
    // EINVAL counts as success: fsync gives it for files that do not support syncing.
    if (files.SyncFolder(folder) != 0 && errno != EINVAL) {
        throw FileError(FileOperation::SyncFolder, shownPath, errno);
    }
}

void SyncFolder(const std::string& path) {
    const FileDescriptor folder(::open(path.c_str(), O_PATH | O_DIRECTORY | O_CLOEXEC));
    if (!folder.IsOpen()) {
        throw FileError(FileOperation::SyncFolder, path, errno);
    }
    SyncFolder(folder.Get(), path);
}

} // namespace kalvero
