// The real file system with faults on request: any one call fails with a chosen error code, a
// read or write fails where it reaches a chosen byte of the file, or the medium fills up after a
// given number of bytes. Counts calls, bytes and open descriptors.
#pragma once

#include "FileSystem.h"
#include "SameFile.h"

#include <array>
#include <cstddef>
#include <functional>
#include <optional>
#include <set>
#include <utility>
#include <vector>

namespace kalvero::testing {

enum class Call {
    Open,   // Open and OpenAt of a file
    Status, // Status and StatusAt
    StatusOfOpen,
    Read,  // Read and ReadVector
    Write, // Write and WriteVector
    Sync,
    ChangeMode,
    Close, // of a file
    Rename,
    Remove,
    OpenFolder, // OpenAt with O_DIRECTORY
    CloseFolder,
    ReadLink,
    ChangeOwner,
    Link,
    ListAttributes,
    GetAttribute,
    SetAttribute,
    RemoveAttribute,
    SyncFolder
};

class FaultyFileSystem final : public FileSystem {
  public:
    // The nth call (from 1) of `call` fails with `errorCode`; with FailFrom, every one from
    // the nth on.
    void FailAt(Call call, int nth, int errorCode);
    void FailFrom(Call call, int nth, int errorCode);
    // A damaged place in a file: a read or write that would reach byte `offset` (from 0) stops
    // short of it, and one that starts there fails with `errorCode`.
    void FailReadAt(std::size_t offset, int errorCode);
    void FailWriteAt(std::size_t offset, int errorCode);
    // Every read delivers at most `bytes`, as a pipe may.
    void ReadAtMost(std::size_t bytes) { readLimit_ = bytes; }
    // Writes accept `bytes` in all; past that they take what fits, then fail with ENOSPC.
    void FullAfter(std::size_t bytes) { capacity_ = bytes; }
    // Like a file system that cannot make unnamed files (O_TMPFILE fails with EOPNOTSUPP), or
    // that knows no flags of renameat2 (they fail with EINVAL).
    void RefuseUnnamedFiles() { refuseUnnamed_ = true; }
    void RefuseRenameFlags() { refuseRenameFlags_ = true; }
    // Like a file system without hard links (FAT, exFAT through FUSE): linkat fails with EPERM.
    void RefuseLinks() { refuseLinks_ = true; }
    // Runs `action` at every Sync, before it: another program at the moment a run ends.
    void OnSync(std::function<void()> action) { onSync_ = std::move(action); }
    // Runs `action` at every write, before it: another program while a run writes.
    void OnWrite(std::function<void()> action) { onWrite_ = std::move(action); }

    int Count(Call call) const { return counts_[static_cast<std::size_t>(call)]; }
    // Every call made, in order.
    const std::vector<Call>& Calls() const { return calls_; }
    // The folders flushed, by device and inode, in order.
    const std::vector<FileId>& SyncedFolders() const { return syncedFolders_; }
    // Reads tried after a read or write failed, and writes tried after a write failed.
    int TransfersAfterFault() const { return transfersAfterFault_; }
    std::size_t BytesRead() const { return read_; }
    std::size_t OpenDescriptors() const { return open_.size(); }
    const std::vector<int>& OpenFlags() const { return openFlags_; }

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

  private:
    struct Damage {
        std::size_t offset;
        int errorCode;
    };

    // Counts the call; true (with errno set) when it is the one to fail.
    bool Fails(Call call);
    void NoteFailure(bool writing) { (writing ? writeFailed_ : readFailed_) = true; }
    // The bytes a transfer of `wanted` bytes at the descriptor's position may move before it
    // meets `damage` or the full medium; 0 with errno set when it fails at once.
    std::size_t Allowed(int descriptor, std::size_t wanted, const std::optional<Damage>& damage,
                        bool writing);
    void CountTransfer(bool writing);

    // Counts the open; records a descriptor it gives.
    int Opened(int descriptor, bool folder);

    PosixFileSystem real_;
    std::array<int, 20> counts_{};
    std::vector<Call> calls_;
    std::vector<FileId> syncedFolders_;
    bool refuseUnnamed_ = false;
    bool refuseRenameFlags_ = false;
    bool refuseLinks_ = false;
    std::function<void()> onSync_;
    std::function<void()> onWrite_;
    std::set<int> folders_;
    std::optional<Call> failingCall_;
    int failingNth_ = 0;
    bool failingOnwards_ = false;
    int failingError_ = 0;
    std::optional<Damage> readDamage_;
    std::optional<Damage> writeDamage_;
    std::optional<std::size_t> readLimit_;
    std::optional<std::size_t> capacity_;
    std::size_t written_ = 0;
    std::size_t read_ = 0;
    bool readFailed_ = false;
    bool writeFailed_ = false;
    int transfersAfterFault_ = 0;
    std::set<int> open_;
    std::vector<int> openFlags_;
};

} // namespace kalvero::testing
