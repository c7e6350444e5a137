#include "FileDescriptor.h"

#include <cerrno>
#include <unistd.h>

namespace kalvero {

FileDescriptor::~FileDescriptor() {
    const int saved = errno; // a failure being reported is not overwritten by the cleanup
    (void)Close();
    errno = saved;
}

int FileDescriptor::Close() noexcept {
    if (descriptor_ < 0) {
        return 0;
    }
    return ::close(std::exchange(descriptor_, -1));
}

} // namespace kalvero
