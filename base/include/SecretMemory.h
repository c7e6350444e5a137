// Memory that held a secret (the password, what is derived from it, plain text) is overwritten
// before it is given back, and the password's own pages are kept out of swap where allowed.
#pragma once

#include <cstddef>
#include <cstdint>
#include <memory>
#include <type_traits>
#include <vector>

namespace kalvero {

// Overwrites `size` bytes with zeros; unlike a plain memset before a free, never left out by
// the optimiser.
void WipeBytes(void* data, std::size_t size) noexcept;

// Overwrites the whole storage of a vector or string of plain values, its spare capacity too,
// and leaves it empty with its storage kept: growth may have left values past its size.
template <typename Container> void Wipe(Container& values) noexcept {
    static_assert(std::is_trivially_copyable_v<typename Container::value_type>);
    values.resize(values.capacity());
    WipeBytes(values.data(), values.size() * sizeof(typename Container::value_type));
    values.clear();
}

// Wipes a container when the scope ends, however it ends.
template <typename Container> class WipedAtExit {
  public:
    explicit WipedAtExit(Container& bytes) noexcept : bytes_(bytes) {}
    ~WipedAtExit() { Wipe(bytes_); }
    WipedAtExit(const WipedAtExit&) = delete;
    WipedAtExit& operator=(const WipedAtExit&) = delete;

  private:
    Container& bytes_;
};

// An allocator that wipes what it gives back: for the containers of the password's tables, the
// keystreams and the texts, whose growth and temporaries would otherwise leave copies behind.
template <typename T> struct WipingAllocator {
    static_assert(std::is_trivially_copyable_v<T>);
    using value_type = T;

    WipingAllocator() noexcept = default;
    template <typename U> WipingAllocator(const WipingAllocator<U>&) noexcept {}

    T* allocate(std::size_t n) { return std::allocator<T>().allocate(n); }
    void deallocate(T* p, std::size_t n) noexcept {
        WipeBytes(p, n * sizeof(T));
        std::allocator<T>().deallocate(p, n);
    }
    template <typename U> bool operator==(const WipingAllocator<U>&) const noexcept { return true; }
};

template <typename T> using SecretVector = std::vector<T, WipingAllocator<T>>;
using SecretBytes = SecretVector<std::uint8_t>;

// Asks that the pages of `size` bytes at `data` stay in memory (never swapped); where the
// system refuses (its limit of locked memory, no right to lock), nothing changes and nothing
// is said. Unlock before the memory is given back.
void LockInMemory(const void* data, std::size_t size) noexcept;
void UnlockFromMemory(const void* data, std::size_t size) noexcept;

// Whole pages of their own for `size` bytes, locked in memory where the system allows: a lock
// covers pages, and unlocking a page shared with other data would unlock theirs too. Throws
// std::bad_alloc. Given back wiped and unlocked.
void* TakeLockedPages(std::size_t size);
void GiveBackLockedPages(void* data, std::size_t size) noexcept;

// An allocator of locked pages, for the password's own copies, which live as long as a run:
// a few bytes each, so that they fit any limit of locked memory the system sets.
template <typename T> struct LockedAllocator {
    static_assert(std::is_trivially_copyable_v<T>);
    using value_type = T;

    LockedAllocator() noexcept = default;
    template <typename U> LockedAllocator(const LockedAllocator<U>&) noexcept {}

    T* allocate(std::size_t n) { return static_cast<T*>(TakeLockedPages(n * sizeof(T))); }
    void deallocate(T* p, std::size_t n) noexcept { GiveBackLockedPages(p, n * sizeof(T)); }
    template <typename U> bool operator==(const LockedAllocator<U>&) const noexcept { return true; }
};

using LockedBytes = std::vector<std::uint8_t, LockedAllocator<std::uint8_t>>;

} // namespace kalvero
