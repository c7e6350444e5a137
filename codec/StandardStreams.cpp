#include "StandardStreams.h"

#include <cerrno>
#include <fcntl.h>
#include <unistd.h>

namespace kalvero {

void HoldClosedStandardStreams() noexcept {
    for (int stream = STDIN_FILENO; stream <= STDERR_FILENO; ++stream) {
        if (::fcntl(stream, F_GETFD) == -1 && errno == EBADF) {
            // The lowest free number: this one. O_PATH: every read and write fails (EBADF).
            ::open("/dev/null", O_PATH | O_CLOEXEC);
        }
    }
}

} // namespace kalvero
