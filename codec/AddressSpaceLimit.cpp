#include "AddressSpaceLimit.h"

#include <algorithm>
#include <cstdint>
#include <fstream>
#include <sys/resource.h>
#include <unistd.h>

namespace kalvero {

namespace {

constexpr std::uint64_t MiB = 1 << 20;

// The addresses the process holds now: the first field of /proc/self/statm, in pages; 0 where
// it cannot be read, which only makes the estimate less cautious.
std::uint64_t AddressesInUse() {
    std::ifstream statm("/proc/self/statm");
    std::uint64_t pages = 0;
    if (!(statm >> pages)) {
        return 0;
    }
    return pages * static_cast<std::uint64_t>(::sysconf(_SC_PAGESIZE));
}

// A new thread's stack is as large as the main thread's limit says; without a limit the C
// library takes a fixed size, at most this.
std::uint64_t ThreadStackBytes() {
    rlimit stack{};
    if (::getrlimit(RLIMIT_STACK, &stack) != 0 || stack.rlim_cur == RLIM_INFINITY) {
        return 32 * MiB;
    }
    return stack.rlim_cur;
}

} // namespace

unsigned ThreadsWithinAddressLimit(unsigned threads) {
    rlimit limit{};
    if (threads <= 1 || ::getrlimit(RLIMIT_AS, &limit) != 0 || limit.rlim_cur == RLIM_INFINITY) {
        return threads;
    }
    // Measured: a worker takes its stack and some 7 MiB of coder, batches and heap; the calling
    // thread, which reads and writes, some 16 MiB beside what the process holds before the run.
    const std::uint64_t perWorker = ThreadStackBytes() + 8 * MiB;
    const std::uint64_t needed = AddressesInUse() + 16 * MiB;
    if (limit.rlim_cur <= needed + 2 * perWorker) {
        return 1; // the calling thread codes alone
    }
    const std::uint64_t fitting = (limit.rlim_cur - needed) / perWorker;
    return static_cast<unsigned>(std::min<std::uint64_t>(threads, fitting));
}

} // namespace kalvero
