#include "SecretMemory.h"

#include <cstring>
#include <new>
#include <sys/mman.h>
#include <unistd.h>

namespace kalvero {

namespace {

// Called through a volatile pointer, the compiler cannot know it is memset and drop the call
// as a store to memory about to be freed.
void* (*const volatile zeroFill)(void*, int, std::size_t) = std::memset;

} // namespace

void WipeBytes(void* data, std::size_t size) noexcept {
    if (size != 0) {
        zeroFill(data, 0, size);
    }
}

void LockInMemory(const void* data, std::size_t size) noexcept {
    if (size != 0) {
        static_cast<void>(::mlock(data, size));
    }
}

void UnlockFromMemory(const void* data, std::size_t size) noexcept {
    if (size != 0) {
        static_cast<void>(::munlock(data, size));
    }
}

namespace {

std::size_t WholePages(std::size_t size) {
    const auto page = static_cast<std::size_t>(::sysconf(_SC_PAGESIZE));
    return (size == 0 ? 1 : (size + page - 1) / page) * page;
}

} // namespace

void* TakeLockedPages(std::size_t size) {
    const std::size_t bytes = WholePages(size);
    void* const pages =
        ::mmap(nullptr, bytes, PROT_READ | PROT_WRITE, MAP_PRIVATE | MAP_ANONYMOUS, -1, 0);
    if (pages == MAP_FAILED) {
        throw std::bad_alloc();
    }
    LockInMemory(pages, bytes);
    return pages;
}

void GiveBackLockedPages(void* data, std::size_t size) noexcept {
    if (data == nullptr) {
        return;
    }
    const std::size_t bytes = WholePages(size);
    WipeBytes(data, bytes);
    UnlockFromMemory(data, bytes);
    static_cast<void>(::munmap(data, bytes));
}

} // namespace kalvero
