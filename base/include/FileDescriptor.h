// An open descriptor with one owner: moved with it, closed when it goes.
#pragma once

#include <utility>

namespace kalvero {

class FileDescriptor {
  public:
    FileDescriptor() = default;
    explicit FileDescriptor(int descriptor) noexcept : descriptor_(descriptor) {}
    ~FileDescriptor(); // closes, leaving errno as it was

    FileDescriptor(FileDescriptor&& other) noexcept
        : descriptor_(std::exchange(other.descriptor_, -1)) {}
    FileDescriptor& operator=(FileDescriptor&& other) noexcept {
        if (this != &other) {
            (void)Close();
            descriptor_ = std::exchange(other.descriptor_, -1);
        }
        return *this;
    }
    FileDescriptor(const FileDescriptor&) = delete;
    FileDescriptor& operator=(const FileDescriptor&) = delete;

    bool IsOpen() const { return descriptor_ >= 0; }
    int Get() const { return descriptor_; }
    // Closes now, like close(): 0, or -1 with errno set. The descriptor is gone either way, so
    // a failed close is never tried again.
    int Close() noexcept;
    // Hands the descriptor to a new owner; this one is left empty.
    [[nodiscard]] int Release() noexcept { return std::exchange(descriptor_, -1); }

  private:
    int descriptor_ = -1;
};

} // namespace kalvero
