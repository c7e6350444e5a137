/*
 * Owns one open descriptor and passes its operations to a FileSystem, turning failures into
 * FileError with the path and errno. A descriptor of -1 means closed; moving, closing and
 * destruction all keep to that, so a descriptor is closed once. Reads and writes may move fewer
 * bytes than asked, and the caller goes on from the count returned.
 */
#include "ByteFile.h"

#include "FileError.h"

#include <algorithm>
#include <cerrno>
#include <climits>
#include <fcntl.h>
#include <utility>

namespace kalvero {

bool MeansMediumFull(int errorCode) {
    return errorCode == ENOSPC || errorCode == EDQUOT || errorCode == EFBIG;
}

// Moves the pieces past bytes already transferred and returns how many are used up. With pieces of
// 100 and 50 bytes and 120 transferred, the first is used up, the second keeps its last 30, and
// the result is 1. `bytes` must not exceed the sum of the lengths, or the index runs past the
// span.
std::size_t AdvancePieces(std::span<iovec> pieces, std::size_t bytes) {
    std::size_t done = 0;
    while (bytes > 0) {
        iovec& piece = pieces[done];
        const std::size_t taken = std::min(bytes, piece.iov_len);
        piece.iov_base = static_cast<std::uint8_t*>(piece.iov_base) + taken;
        piece.iov_len -= taken;
        bytes -= taken;
        if (piece.iov_len == 0) {
            ++done;
        }
    }
    return done;
}

namespace {

// iovcnt is an int, and the kernel takes at most IOV_MAX pieces at once.
int PieceCount(std::span<const iovec> pieces) {
    // Pieces past the limit are left out of this call; the returned byte count doesn't include
    // them.
    return static_cast<int>(std::min<std::size_t>(pieces.size(), IOV_MAX));
}

} // namespace

ByteFile::ByteFile(FileSystem& files, int descriptor, std::string path)
    : files_(&files), descriptor_(descriptor), path_(std::move(path)) {}

ByteFile::~ByteFile() {
    CloseQuietly();
}

// The source is left with -1, so its destructor doesn't close the descriptor handed over.
ByteFile::ByteFile(ByteFile&& other) noexcept
    : files_(other.files_), descriptor_(std::exchange(other.descriptor_, -1)),
      path_(std::move(other.path_)) {}

ByteFile& ByteFile::operator=(ByteFile&& other) noexcept {
    // Without this test a move onto itself would close the very descriptor it should keep.
    if (this != &other) {
        CloseQuietly();
        files_ = other.files_;
        descriptor_ = std::exchange(other.descriptor_, -1);
        path_ = std::move(other.path_);
    }
    return *this;
}

ByteFile ByteFile::OpenForReading(FileSystem& files, const std::string& path) {
    const int descriptor = files.Open(path, O_RDONLY, 0);
    if (descriptor < 0) {
        throw FileError(FileOperation::Open, path, errno);
    }
    return ByteFile(files, descriptor, path);
}

struct stat ByteFile::Status() {
    struct stat status {};
    if (files_->StatusOfOpen(descriptor_, status) != 0) {
        throw FileError(FileOperation::Size, path_, errno);
    }
    return status;
}

std::size_t ByteFile::ReadSome(std::span<const iovec> pieces) {
    for (;;) {
        const ssize_t n = files_->ReadVector(descriptor_, pieces.data(), PieceCount(pieces));
        if (n >= 0) {
            return static_cast<std::size_t>(n);
        }
        // A signal came before any byte was transferred, so the same call can be repeated without
        // losing or doubling data.
        if (errno != EINTR) {
            throw FileError(FileOperation::Read, path_, errno);
        }
    }
}

std::size_t ByteFile::WriteSome(std::span<const iovec> pieces) {
    for (;;) {
        const ssize_t n = files_->WriteVector(descriptor_, pieces.data(), PieceCount(pieces));
        if (n >= 0) {
            return static_cast<std::size_t>(n);
        }
        if (errno != EINTR) {
            throw FileError(FileOperation::Write, path_, errno);
        }
    }
}

void ByteFile::Sync() {
    if (files_->Sync(descriptor_) != 0) {
        throw FileError(FileOperation::Sync, path_, errno);
    }
}

// The result is dropped, so a failure goes unreported here.
void ByteFile::StartWriteBack(std::int64_t offset, std::int64_t length) noexcept {
    (void)files_->StartWriteBack(descriptor_, static_cast<off_t>(offset),
                                 static_cast<off_t>(length));
}

void ByteFile::ChangeMode(mode_t mode) {
    if (files_->ChangeMode(descriptor_, mode) != 0) {
        throw FileError(FileOperation::Permissions, path_, errno);
    }
}

void ByteFile::Close() {
    // Closing again, or after a move, does nothing.
    if (descriptor_ < 0) {
        return;
    }
    // The descriptor is gone after close() even when it reports an error: never retry it.
    if (files_->Close(std::exchange(descriptor_, -1)) != 0) {
        throw FileError(FileOperation::Close, path_, errno);
    }
}

// For the destructor and move assignment, which must not throw; whoever needs the error of closing
// calls Close first.
void ByteFile::CloseQuietly() noexcept {
    if (descriptor_ >= 0) {
        files_->Close(std::exchange(descriptor_, -1));
    }
}

} // namespace kalvero
