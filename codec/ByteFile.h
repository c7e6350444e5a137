// One open file of the byte-file layer: owns its descriptor, turns failures into FileError.
#pragma once

#include "FileSystem.h"

#include <cstdint>
#include <span>
#include <string>
#include <sys/uio.h>

namespace kalvero {

// A full medium: after a write that took part of its bytes, the next one fails with this code.
bool MeansMediumFull(int errorCode);

// Moves the front of `pieces` past `bytes` bytes that a vectored read or write transferred;
// gives the pieces it completed.
std::size_t AdvancePieces(std::span<iovec> pieces, std::size_t bytes);

class ByteFile {
  public:
    ByteFile() = default;
    // Takes over an open descriptor; `path` names it in error messages.
    ByteFile(FileSystem& files, int descriptor, std::string path);
    ~ByteFile(); // closes quietly if still open
    ByteFile(ByteFile&& other) noexcept;
    ByteFile& operator=(ByteFile&& other) noexcept;
    ByteFile(const ByteFile&) = delete;
    ByteFile& operator=(const ByteFile&) = delete;

    // An existing file, for reading only. Throws FileError(Open).
    static ByteFile OpenForReading(FileSystem& files, const std::string& path);

    bool IsOpen() const { return descriptor_ >= 0; }
    // For the calls the layer has no method of its own for (links, owner, attributes).
    int Descriptor() const { return descriptor_; }
    const std::string& Path() const { return path_; }

    struct stat Status(); // throws FileError(Size)

    // One system call that reads into the pieces in order (an interruption is retried): the
    // number of bytes delivered, fewer than asked for at the end or from a pipe, 0 once the file
    // is exhausted. Throws FileError(Read).
    std::size_t ReadSome(std::span<const iovec> pieces);
    // One system call that writes the pieces in order (an interruption is retried): the number
    // of bytes accepted, possibly fewer than given. Throws FileError(Write).
    std::size_t WriteSome(std::span<const iovec> pieces);
    void Sync(); // throws FileError(Sync)
    // Starts writing the bytes from `offset` on to the disk, to shorten a later Sync. Only a
    // hint: where it fails, Sync does all the work and reports what fails.
    void StartWriteBack(std::int64_t offset, std::int64_t length) noexcept;
    void ChangeMode(mode_t mode); // throws FileError(Permissions)
    // Closes once; a failure still leaves the descriptor released. Throws FileError(Close).
    void Close();

  private:
    void CloseQuietly() noexcept;

    FileSystem* files_ = nullptr;
    int descriptor_ = -1;
    std::string path_;
};

} // namespace kalvero
