#include "SecretMemory.h"

#include <cstring>
#include <sys/mman.h>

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

} // namespace kalvero
