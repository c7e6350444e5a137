/*
 * Passes file calls on to the real file system unless a requested fault steps in first. The
 * overrides ask Fails, which counts and logs the call and sets errno if it is the chosen one; then
 * the real call is skipped, except in Close. Reads and writes also go through Allowed, which finds
 * how far they may get before a damaged byte or a full medium, and Cut, which shortens the pieces
 * to that length. Descriptors are remembered from open to close, so that Close can tell a folder
 * from a file.
 */
#include "FaultyFileSystem.h"

#include <algorithm>
#include <cerrno>
#include <cstdint>
#include <fcntl.h>
#include <unistd.h>

namespace kalvero::testing {

namespace {

// The first `limit` bytes of the pieces.
std::vector<iovec> Cut(const iovec* pieces, int count, std::size_t limit) {
    // The caller's array stays as it is; the copies point into the same buffers. Pieces of 8 and 8
    // bytes with a limit of 10 become 8 and 2.
    std::vector<iovec> cut;
    for (int i = 0; i < count && limit > 0; ++i) {
        const std::size_t length = std::min(limit, pieces[i].iov_len);
        cut.push_back(iovec{pieces[i].iov_base, length});
        limit -= length;
    }
    return cut;
}

std::size_t Total(const iovec* pieces, int count) {
    std::size_t total = 0;
    for (int i = 0; i < count; ++i) {
        total += pieces[i].iov_len;
    }
    return total;
}

} // namespace

void FaultyFileSystem::FailAt(Call call, int nth, int errorCode) {
    // One chosen call is held at a time, so a second request replaces the first. Calls made before
    // this one count towards `nth` too, as the counts are not reset.
    failingCall_ = call;
    failingNth_ = nth;
    failingError_ = errorCode;
    failingOnwards_ = false;
}

void FaultyFileSystem::FailFrom(Call call, int nth, int errorCode) {
    FailAt(call, nth, errorCode);
    // Must follow FailAt, which clears this flag.
    failingOnwards_ = true;
}

void FaultyFileSystem::FailReadAt(std::size_t offset, int errorCode) {
    // Kept apart from the call chosen by FailAt, so both kinds of fault can be set together.
    readDamage_ = Damage{offset, errorCode};
}

void FaultyFileSystem::FailWriteAt(std::size_t offset, int errorCode) {
    writeDamage_ = Damage{offset, errorCode};
}

bool FaultyFileSystem::Fails(Call call) {
    // The enum value is the index, so counts_ needs one element for each Call. Counting comes
    // before the comparison: the first call is number 1, and a failing call counts as well.
    const int count = ++counts_[static_cast<std::size_t>(call)];
    calls_.push_back(call);
    if (failingCall_ == call &&
        (count == failingNth_ || (failingOnwards_ && count > failingNth_))) {
        errno = failingError_;
        if (call == Call::Read || call == Call::Write) {
            NoteFailure(call == Call::Write);
        }
        return true;
    }
    return false;
}

void FaultyFileSystem::CountTransfer(bool writing) {
    // Callers run this before the fault checks, so the transfer that fails is not counted itself,
    // only later ones. A write after a failed read is not counted.
    if (writeFailed_ || (readFailed_ && !writing)) {
        ++transfersAfterFault_;
    }
}

std::size_t FaultyFileSystem::Allowed(int descriptor, std::size_t wanted,
                                      const std::optional<Damage>& damage, bool writing) {
    std::size_t allowed = wanted;
    if (damage) {
        // Moving by 0 only asks for the position. A pipe has none and gives -1, so damage is not
        // applied there.
        const off_t position = ::lseek(descriptor, 0, SEEK_CUR);
        if (position >= 0) {
            const auto at = static_cast<std::size_t>(position);
            if (at == damage->offset) {
                NoteFailure(writing);
                errno = damage->errorCode;
                return 0;
            }
            // With damage at byte 100, a transfer of 64 bytes from position 60 is cut to 40; the
            // next one starts at 100 and fails above. One that starts past the damage is left
            // alone.
            if (at < damage->offset && damage->offset - at < allowed) {
                allowed = damage->offset - at;
            }
        }
    }
    if (writing && capacity_) {
        // written_ adds up the writes on all descriptors. The min keeps the unsigned difference
        // from wrapping when the capacity is set below what is already written. With 100 allowed
        // and 90 written, a write of 30 bytes moves 10 and the next fails.
        const std::size_t room = *capacity_ - std::min(written_, *capacity_);
        if (room == 0) {
            NoteFailure(true);
            errno = ENOSPC;
            return 0;
        }
        allowed = std::min(allowed, room);
    }
    return allowed;
}

int FaultyFileSystem::Opened(int descriptor, bool folder) {
    if (descriptor >= 0) {
        open_.insert(descriptor);
        if (folder) {
            folders_.insert(descriptor);
        }
    }
    return descriptor;
}

int FaultyFileSystem::Open(const std::string& path, int flags, mode_t mode) {
    // Going through OpenAt gives both ways of opening the same count and the same faults.
    return OpenAt(AT_FDCWD, path, flags, mode);
}

int FaultyFileSystem::OpenAt(int folder, const std::string& name, int flags, mode_t mode) {
    // O_TMPFILE contains the O_DIRECTORY bit, so without the second test an unnamed file would
    // pass for a folder.
    const bool isFolder = (flags & O_DIRECTORY) != 0 && (flags & O_TMPFILE) != O_TMPFILE;
    if (!isFolder) {
        openFlags_.push_back(flags);
    }
    if (Fails(isFolder ? Call::OpenFolder : Call::Open)) {
        return -1;
    }
    // Comes after Fails, so a refused open still counts as a call and its flags are listed.
    if (refuseUnnamed_ && (flags & O_TMPFILE) == O_TMPFILE) {
        errno = EOPNOTSUPP;
        return -1;
    }
    return Opened(real_.OpenAt(folder, name, flags, mode), isFolder);
}

int FaultyFileSystem::Status(const std::string& path, struct stat& status) {
    return Fails(Call::Status) ? -1 : real_.Status(path, status);
}

int FaultyFileSystem::StatusAt(int folder, const std::string& name, struct stat& status,
                               int flags) {
    return Fails(Call::Status) ? -1 : real_.StatusAt(folder, name, status, flags);
}

int FaultyFileSystem::ReadLinkAt(int folder, const std::string& name, std::string& target) {
    return Fails(Call::ReadLink) ? -1 : real_.ReadLinkAt(folder, name, target);
}

int FaultyFileSystem::StatusOfOpen(int descriptor, struct stat& status) {
    return Fails(Call::StatusOfOpen) ? -1 : real_.StatusOfOpen(descriptor, status);
}

ssize_t FaultyFileSystem::ReadVector(int descriptor, const iovec* pieces, int count) {
    CountTransfer(false);
    if (Fails(Call::Read)) {
        return -1;
    }
    // The read limit applies before the damage check, so a short read may end before the damaged
    // byte and not meet it yet.
    const std::size_t wanted = std::min(Total(pieces, count), readLimit_.value_or(SIZE_MAX));
    const std::size_t allowed = Allowed(descriptor, wanted, readDamage_, false);
    // A result of 0 means failure only if bytes were wanted; an empty transfer goes on to the real
    // call.
    if (allowed == 0 && wanted > 0) {
        return -1;
    }
    const std::vector<iovec> cut = Cut(pieces, count, allowed);
    const ssize_t n = real_.ReadVector(descriptor, cut.data(), static_cast<int>(cut.size()));
    if (n > 0) {
        read_ += static_cast<std::size_t>(n);
    }
    return n;
}

ssize_t FaultyFileSystem::WriteVector(int descriptor, const iovec* pieces, int count) {
    // Runs ahead of the fault checks, so the action happens even at a write that then fails.
    if (onWrite_) {
        onWrite_();
    }
    CountTransfer(true);
    if (Fails(Call::Write)) {
        return -1;
    }
    const std::size_t wanted = Total(pieces, count);
    const std::size_t allowed = Allowed(descriptor, wanted, writeDamage_, true);
    if (allowed == 0 && wanted > 0) {
        return -1;
    }
    const std::vector<iovec> cut = Cut(pieces, count, allowed);
    const ssize_t n = real_.WriteVector(descriptor, cut.data(), static_cast<int>(cut.size()));
    if (n > 0) {
        written_ += static_cast<std::size_t>(n);
    }
    return n;
}

int FaultyFileSystem::Sync(int descriptor) {
    if (onSync_) {
        onSync_();
    }
    return Fails(Call::Sync) ? -1 : real_.Sync(descriptor);
}

int FaultyFileSystem::SyncFolder(int folder) {
    struct stat status {};
    // Asks the real file system directly, so this look-up is not counted as a StatusOfOpen and
    // cannot be made to fail. The folder is listed even if its flush fails below.
    if (real_.StatusOfOpen(folder, status) == 0) {
        syncedFolders_.push_back(IdOf(status));
    }
    return Fails(Call::SyncFolder) ? -1 : real_.SyncFolder(folder);
}

int FaultyFileSystem::ChangeMode(int descriptor, mode_t mode) {
    return Fails(Call::ChangeMode) ? -1 : real_.ChangeMode(descriptor, mode);
}

int FaultyFileSystem::ChangeOwner(int descriptor, uid_t owner, gid_t group) {
    return Fails(Call::ChangeOwner) ? -1 : real_.ChangeOwner(descriptor, owner, group);
}

int FaultyFileSystem::Close(int descriptor) {
    // Like close(2) on Linux: the descriptor is released even when the call reports an error.
    const bool folder = folders_.erase(descriptor) > 0;
    const bool fails = Fails(folder ? Call::CloseFolder : Call::Close);
    open_.erase(descriptor);
    const int result = real_.Close(descriptor);
    if (fails) {
        // Set again because the real close in between may have changed errno.
        errno = failingError_;
        return -1;
    }
    return result;
}

int FaultyFileSystem::LinkAt(int fromFolder, const std::string& from, int toFolder,
                             const std::string& to, int flags) {
    if (Fails(Call::Link)) {
        return -1;
    }
    if (refuseLinks_) {
        errno = EPERM;
        return -1;
    }
    return real_.LinkAt(fromFolder, from, toFolder, to, flags);
}

int FaultyFileSystem::RenameAt(int folder, const std::string& from, const std::string& to,
                               unsigned flags) {
    if (Fails(Call::Rename)) {
        return -1;
    }
    // Plain renames, with no flags, still go through.
    if (refuseRenameFlags_ && flags != 0) {
        errno = EINVAL;
        return -1;
    }
    return real_.RenameAt(folder, from, to, flags);
}

int FaultyFileSystem::RemoveAt(int folder, const std::string& name) {
    return Fails(Call::Remove) ? -1 : real_.RemoveAt(folder, name);
}

int FaultyFileSystem::ListAttributes(int folder, const std::string& name, std::string& names) {
    return Fails(Call::ListAttributes) ? -1 : real_.ListAttributes(folder, name, names);
}

int FaultyFileSystem::GetAttribute(int folder, const std::string& name,
                                   const std::string& attribute, std::string& value) {
    return Fails(Call::GetAttribute) ? -1 : real_.GetAttribute(folder, name, attribute, value);
}

int FaultyFileSystem::SetAttribute(int descriptor, const std::string& attribute,
                                   const std::string& value) {
    return Fails(Call::SetAttribute) ? -1 : real_.SetAttribute(descriptor, attribute, value);
}

int FaultyFileSystem::RemoveAttribute(int descriptor, const std::string& attribute) {
    return Fails(Call::RemoveAttribute) ? -1 : real_.RemoveAttribute(descriptor, attribute);
}

} // namespace kalvero::testing
