/*
 * Passes file calls on to real_, but can make one chosen call fail and can limit the bytes
 * written. Each operation first asks Fails, which counts the call and decides; an injected failure
 * returns -1 with errno set and, except in Close, never reaches real_. Flags and open descriptors
 * are recorded along the way.
 */
#include "FaultyFileSystem.h"

#include <algorithm>
#include <cerrno>

namespace kalvero::testing {

// Replaces any earlier setting but keeps the counts: after two writes, nth 3 hits the next write.
// Only that one call fails; later ones go through again.
void FaultyFileSystem::FailAt(Call call, int nth, int errorCode) {
    failingCall_ = call;
    failingNth_ = nth;
    failingError_ = errorCode;
}

bool FaultyFileSystem::Fails(Call call) {
    // Counted before comparing, so the first call is number 1. Ask only once per operation, or the
    // numbering shifts.
    const int count = ++counts_[static_cast<std::size_t>(call)];
    if (failingCall_ == call && count == failingNth_) {
        errno = failingError_;
        return true;
    }
    return false;
}

int FaultyFileSystem::Open(const std::string& path, int flags, mode_t mode) {
    // Recorded ahead of the failure check, so failed opens leave their flags too.
    openFlags_.push_back(flags);
    if (Fails(Call::Open)) {
        return -1;
    }
    const int descriptor = real_.Open(path, flags, mode);
    if (descriptor >= 0) {
        open_.insert(descriptor);
    }
    return descriptor;
}

int FaultyFileSystem::Status(const std::string& path, struct stat& status) {
    return Fails(Call::Status) ? -1 : real_.Status(path, status);
}

int FaultyFileSystem::StatusOfOpen(int descriptor, struct stat& status) {
    return Fails(Call::StatusOfOpen) ? -1 : real_.StatusOfOpen(descriptor, status);
}

ssize_t FaultyFileSystem::Read(int descriptor, void* buffer, std::size_t count) {
    return Fails(Call::Read) ? -1 : real_.Read(descriptor, buffer, count);
}

ssize_t FaultyFileSystem::Write(int descriptor, const void* buffer, std::size_t count) {
    if (Fails(Call::Write)) {
        return -1;
    }
    if (capacity_) {
        // The min keeps the unsigned subtraction from wrapping. With capacity 10 and 8 written, a
        // request for 5 is cut to 2, and the next write gets ENOSPC.
        const std::size_t room = *capacity_ - std::min(written_, *capacity_);
        if (room == 0) {
            errno = ENOSPC;
            return -1;
        }
        count = std::min(count, room);
    }
    const ssize_t n = real_.Write(descriptor, buffer, count);
    if (n > 0) {
        // Adds what was really written, which may be less than asked, across all descriptors.
        written_ += static_cast<std::size_t>(n);
    }
    return n;
}

int FaultyFileSystem::Sync(int descriptor) {
    return Fails(Call::Sync) ? -1 : real_.Sync(descriptor);
}

int FaultyFileSystem::ChangeMode(int descriptor, mode_t mode) {
    return Fails(Call::ChangeMode) ? -1 : real_.ChangeMode(descriptor, mode);
}

int FaultyFileSystem::Close(int descriptor) {
    // Like close(2) on Linux: the descriptor is released even when the call reports an error.
    const bool fails = Fails(Call::Close);
    open_.erase(descriptor);
    const int result = real_.Close(descriptor);
    if (fails) {
        // Set again because the real close may have changed errno since Fails set it.
        errno = failingError_;
        return -1;
    }
    return result;
}

int FaultyFileSystem::Rename(const std::string& from, const std::string& to) {
    return Fails(Call::Rename) ? -1 : real_.Rename(from, to);
}

int FaultyFileSystem::Remove(const std::string& path) {
    return Fails(Call::Remove) ? -1 : real_.Remove(path);
}

} // namespace kalvero::testing
