/*
 * Counts the processors this process may use: the smaller of its affinity mask and its cgroup's
 * CPU quota. UsableCpuCount reads the process's cgroup path, and CgroupCpuLimit climbs from that
 * group to the root, keeping the tightest quota. A quota that is absent or unreadable sets no
 * limit.
 */
#include "UsableCpus.h"

#include <algorithm>
#include <cerrno>
#include <charconv>
#include <cstdint>
#include <fstream>
#include <iterator>
#include <sched.h>
#include <thread>
#include <vector>

namespace kalvero {
namespace {

// A file that cannot be opened gives an empty string, which QuotaProcessors takes as no quota.
std::string ReadSmallFile(const std::string& path) {
    std::ifstream file(path);
    return std::string(std::istreambuf_iterator<char>(file), std::istreambuf_iterator<char>());
}

// "QUOTA PERIOD" in microseconds: the processors that much time a period stands for.
std::optional<unsigned> QuotaProcessors(std::string_view cpuMax) {
    const std::size_t space = cpuMax.find(' ');
    if (space == std::string_view::npos || cpuMax.substr(0, space) == "max") {
        return std::nullopt;
    }
    std::uint64_t quota = 0;
    std::uint64_t period = 0;
    const char* const end = cpuMax.data() + cpuMax.size();
    const auto quotaRead = std::from_chars(cpuMax.data(), cpuMax.data() + space, quota);
    const auto periodRead = std::from_chars(cpuMax.data() + space + 1, end, period);
    // The quota must fill its field exactly; the period may be followed by the file's newline.
    if (quotaRead.ec != std::errc{} || quotaRead.ptr != cpuMax.data() + space ||
        periodRead.ec != std::errc{} || quota == 0 || period == 0) {
        return std::nullopt;
    }
    // Rounds up: 150000 of 100000 gives 2, and 50000 of 100000 gives 1.
    return static_cast<unsigned>(std::max<std::uint64_t>(1, (quota + period - 1) / period));
}

unsigned AffinityCount() {
    // Masks grow for machines with more processors than a cpu_set_t holds.
    for (int cpus = CPU_SETSIZE; cpus <= (1 << 16); cpus *= 2) {
        const std::size_t size = CPU_ALLOC_SIZE(cpus);
        // CPU_ALLOC_SIZE is in bytes, so this rounds up to whole cpu_set_t elements.
        std::vector<cpu_set_t> mask((size + sizeof(cpu_set_t) - 1) / sizeof(cpu_set_t));
        if (::sched_getaffinity(0, size, mask.data()) == 0) {
            return static_cast<unsigned>(CPU_COUNT_S(size, mask.data()));
        }
        // EINVAL means the mask is too small for this kernel, so a doubled one is tried.
        if (errno != EINVAL) {
            break;
        }
    }
    return std::max(1u, std::thread::hardware_concurrency());
}

} // namespace

std::optional<unsigned> CgroupCpuLimit(const std::string& root, std::string_view selfCgroup) {
    std::string_view rest = selfCgroup;
    std::string_view group;
    bool found = false;
    while (!rest.empty() && !found) {
        const std::size_t newline = rest.find('\n');
        const std::string_view line = rest.substr(0, newline);
        rest = newline == std::string_view::npos ? std::string_view{} : rest.substr(newline + 1);
        // The cgroup v2 entry; its path follows the second colon.
        if (line.substr(0, 3) == "0::") {
            group = line.substr(3);
            found = true;
        }
    }
    if (!found) {
        return std::nullopt;
    }
    std::optional<unsigned> limit;
    std::string path(group);
    while (true) {
        const std::optional<unsigned> here = QuotaProcessors(
            ReadSmallFile(root + (path == "/" ? std::string() : path) + "/cpu.max"));
        // A parent's quota binds its children too, so the lowest on the way up counts.
        if (here && (!limit || *here < *limit)) {
            limit = here;
        }
        const std::size_t slash = path.find_last_of('/');
        if (path.empty() || path == "/" || slash == std::string::npos) {
            break;
        }
        // "/a/b" is followed by "/a" and then "/", which is read as the root itself and ends the
        // loop.
        path = slash == 0 ? "/" : path.substr(0, slash);
    }
    return limit;
}

unsigned UsableCpuCount() {
    const unsigned affinity = std::max(1u, AffinityCount());
    const std::optional<unsigned> quota =
        CgroupCpuLimit("/sys/fs/cgroup", ReadSmallFile("/proc/self/cgroup"));
    return quota ? std::min(affinity, *quota) : affinity;
}

} // namespace kalvero
