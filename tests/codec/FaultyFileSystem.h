// The real file system with faults on request: any one call fails with a chosen error code, or
// the medium fills up after a given number of bytes. Counts calls and open descriptors.
#pragma once

#include "FileSystem.h"

#include <array>
#include <cstddef>
#include <optional>
#include <set>
#include <vector>

namespace kalvero::testing {

enum class Call {
    Open,
    Status,
    StatusOfOpen,
    Read,
    Write,
    Sync,
    ChangeMode,
    Close,
    Rename,
    Remove
};

class FaultyFileSystem final : public FileSystem {
  public:
    // The nth call (from 1) of `call` fails with `errorCode`.
    void FailAt(Call call, int nth, int errorCode);
    // Writes accept `bytes` in all; past that they take what fits, then fail with ENOSPC.
    void FullAfter(std::size_t bytes) { capacity_ = bytes; }

    int Count(Call call) const { return counts_[static_cast<std::size_t>(call)]; }
    std::size_t OpenDescriptors() const { return open_.size(); }
    const std::vector<int>& OpenFlags() const { return openFlags_; }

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

  private:
    // Counts the call; true (with errno set) when it is the one to fail.
    bool Fails(Call call);

    PosixFileSystem real_;
    std::array<int, 10> counts_{};
    std::optional<Call> failingCall_;
    int failingNth_ = 0;
    int failingError_ = 0;
    std::optional<std::size_t> capacity_;
    std::size_t written_ = 0;
    std::set<int> open_;
    std::vector<int> openFlags_;
};

} // namespace kalvero::testing
