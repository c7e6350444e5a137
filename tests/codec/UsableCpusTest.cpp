// The processors a run counts for its default workers: the affinity mask and a cgroup's quota.
#include "UsableCpus.h"

#include "TestFiles.h"

#include <filesystem>
#include <fstream>
#include <gtest/gtest.h>
#include <optional>
#include <sched.h>
#include <string>
#include <vector>

using kalvero::CgroupCpuLimit;
using kalvero::testing::ScratchFolder;

namespace {

// The group starts with a slash and is appended to the root's path as text; cpuMax is written to
// its cpu.max file as it stands.
struct GroupFile {
    std::string group; // under the hierarchy's root
    std::string cpuMax;
};

struct LimitCase {
    const char* what;
    std::vector<GroupFile> files;
    std::string selfCgroup;
    // Whole processors, rounded up from quota over period: 250000 / 100000 is 2.5 and gives 3.
    // Empty means that no limit was found.
    std::optional<unsigned> limit;
};

TEST(CgroupCpuLimit, TakesTheSmallestQuotaOfTheGroupAndThoseAboveIt) {
    const LimitCase cases[] = {
        {"no limit", {{"/app", "max 100000\n"}}, "0::/app\n", std::nullopt},
        {"two processors", {{"/app", "200000 100000\n"}}, "0::/app\n", 2u},
        {"a part of a processor is one", {{"/app", "50000 100000\n"}}, "0::/app\n", 1u},
        {"a part beyond whole ones rounds up", {{"/app", "250000 100000\n"}}, "0::/app\n", 3u},
        {"a parent's lower quota holds",
         {{"/a", "100000 100000\n"}, {"/a/b", "400000 100000\n"}},
         "0::/a/b\n",
         1u},
        {"a child's lower quota holds",
         {{"/a", "800000 100000\n"}, {"/a/b", "300000 100000\n"}},
         "0::/a/b\n",
         3u},
        {"the v1 lines are passed over",
         {{"/c", "400000 100000\n"}},
         "12:cpu,cpuacct:/other\n0::/c\n",
         4u},
        {"no unified hierarchy", {{"/c", "400000 100000\n"}}, "3:cpu:/c\n", std::nullopt},
        {"no cpu.max file", {}, "0::/nothing/here\n", std::nullopt},
        {"a garbled file", {{"/g", "lots 100000\n"}}, "0::/g\n", std::nullopt},
        {"a zero period", {{"/g", "100000 0\n"}}, "0::/g\n", std::nullopt},
    };
    for (const LimitCase& c : cases) {
        // A new folder for each case, as several cases reuse a group such as "/c" or "/g" and must
        // not see each other's files.
        const ScratchFolder root;
        for (const GroupFile& file : c.files) {
            // Joined as strings, because the path operator / would drop the root in front of an
            // absolute right-hand side such as "/app".
            const std::filesystem::path folder = root.Path().string() + file.group;
            std::filesystem::create_directories(folder);
            // The temporary stream closes at the end of this statement, so the text is in the file
            // before CgroupCpuLimit reads it.
            std::ofstream(folder / "cpu.max") << file.cpuMax;
        }
        EXPECT_EQ(CgroupCpuLimit(root.Path().string(), c.selfCgroup), c.limit) << c.what;
    }
}

// The affinity mask is the calling thread's: narrowing it to one processor counts one.
TEST(UsableCpuCount, FollowsTheAffinityMask) {
    cpu_set_t allowed;
    ASSERT_EQ(::sched_getaffinity(0, sizeof allowed, &allowed), 0);
    const unsigned before = kalvero::UsableCpuCount();
    EXPECT_GE(before, 1u);
    // At most, not equal: a cgroup quota may lower the count below the mask.
    EXPECT_LE(before, static_cast<unsigned>(CPU_COUNT(&allowed)));
    int first = 0;
    while (!CPU_ISSET(first, &allowed)) {
        ++first;
    }
    cpu_set_t one;
    CPU_ZERO(&one);
    CPU_SET(first, &one);
    ASSERT_EQ(::sched_setaffinity(0, sizeof one, &one), 0);
    const unsigned narrowed = kalvero::UsableCpuCount();
    // The mask is put back before the result is checked, so that later tests on this thread do not
    // stay on one processor.
    ASSERT_EQ(::sched_setaffinity(0, sizeof allowed, &allowed), 0);
    EXPECT_EQ(narrowed, 1u);
}

} // namespace
