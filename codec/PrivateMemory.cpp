#include "PrivateMemory.h"

#include <sys/prctl.h>
#include <sys/resource.h>

namespace kalvero {

void KeepMemoryPrivate() noexcept {
    // Neither can fail for an unprivileged process; if one did, the program would still work,
    // only with less protection, so there is nothing to report.
    const rlimit none{0, 0};
    static_cast<void>(::setrlimit(RLIMIT_CORE, &none));
    static_cast<void>(::prctl(PR_SET_DUMPABLE, 0, 0, 0, 0));
}

} // namespace kalvero
