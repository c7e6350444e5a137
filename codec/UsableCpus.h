// How many processors this process may run on: those its affinity mask allows, fewer when a
// control group's quota (as containers set it) grants less time than that.
#pragma once

#include <optional>
#include <string>
#include <string_view>

namespace kalvero {

// The processors of the calling thread's affinity mask, capped by the quota of its control
// group; at least 1.
unsigned UsableCpuCount();

// The whole processors a cgroup v2 quota grants, rounded up, or nothing when there is no
// limit: the smallest `cpu.max` ("QUOTA PERIOD" or "max PERIOD") of the group named for the
// unified hierarchy ("0::/path") in `selfCgroup` (the text of /proc/self/cgroup) and of every
// group above it, under the hierarchy mounted at `root`. Files that are missing or say
// something else count as no limit.
std::optional<unsigned> CgroupCpuLimit(const std::string& root, std::string_view selfCgroup);

} // namespace kalvero
