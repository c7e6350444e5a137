/*
 * Opens one entry below an already open folder and reports through errno why that failed.
 * OpenListedFolder builds on OpenEntry, then compares the open descriptor with the identity taken
 * at listing. MeansChanged sorts the error codes, so that callers can choose between the note of
 * ChangedEntryText and an ordinary error message.
 */
#include "TreeEntry.h"

#include "SameFile.h"
#include "VisibleText.h"

#include <cerrno>
#include <fcntl.h>
#include <linux/openat2.h>
#include <sys/syscall.h>
#include <unistd.h>

namespace kalvero {

int OpenEntry(int folder, const std::string& name, int flags) {
    flags |= O_CLOEXEC | O_NOCTTY | O_NONBLOCK | O_NOFOLLOW;
    if (name.empty() || name == "." || name == ".." || name.find('/') != std::string::npos) {
        errno = EINVAL;
        return -1;
    }
    open_how how{};
    // The cast through unsigned keeps a sign bit from spreading into the 64-bit field, as openat2
    // refuses unknown flag bits.
    how.flags = static_cast<unsigned>(flags);
    how.resolve = RESOLVE_BENEATH | RESOLVE_NO_SYMLINKS | RESOLVE_NO_MAGICLINKS;
    const long opened = ::syscall(SYS_openat2, folder, name.c_str(), &how, sizeof how);
    if (opened >= 0 || (errno != ENOSYS && errno != EPERM)) {
        return static_cast<int>(opened);
    }
    // An older kernel, or a sandbox that forbids the call: O_NOFOLLOW refuses a link at the
    // name, and one part of a name cannot reach beyond its folder.
    return ::openat(folder, name.c_str(), flags);
}

bool MeansChanged(int error) {
    return error == ENOENT || error == ELOOP || error == ENOTDIR || error == ENXIO ||
           error == ESTALE;
}

FileDescriptor OpenListedFolder(int folder, const std::string& name, const FileId& listed) {
    FileDescriptor opened(OpenEntry(folder, name, O_RDONLY | O_DIRECTORY));
    if (!opened.IsOpen() && MeansChanged(errno)) {
        errno = ESTALE;
    }
    struct stat now {};
    // Judged on the descriptor, not the name, so that no other folder can slip in after the
    // comparison.
    if (opened.IsOpen() && (::fstat(opened.Get(), &now) != 0 || !SameFile(now, listed))) {
        errno = ESTALE;
        return FileDescriptor();
    }
    return opened;
}

std::string ChangedEntryText(const std::string& path) {
    return Quoted(path) + " hat sich während des Laufs geändert und wird nicht codiert.";
}

} // namespace kalvero
