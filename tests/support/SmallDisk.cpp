#include "SmallDisk.h"

#include <cerrno>
#include <cstring>
#include <filesystem>
#include <sched.h>
#include <sys/mount.h>
#include <sys/statvfs.h>
#include <system_error>
#include <utility>

namespace kalvero::testing {

namespace {

// The first call moves this process into a mount namespace of its own, with nothing shared
// back, so that the mount is private to this test process and its children.
bool InPrivateNamespace(std::string& whyNot) {
    static const int error = [] {
        if (::unshare(CLONE_NEWNS) != 0) {
            return errno;
        }
        if (::mount(nullptr, "/", nullptr, MS_REC | MS_PRIVATE, nullptr) != 0) {
            return errno;
        }
        return 0;
    }();
    if (error != 0) {
        whyNot = std::string("no mount namespace of its own (unshare: ") + std::strerror(error) +
                 "); a small tmpfs needs root";
    }
    return error == 0;
}

} // namespace

std::optional<SmallDisk> SmallDisk::Mount(const std::string& path, std::size_t bytes,
                                          std::optional<std::size_t> inodes, std::string& whyNot) {
    if (!InPrivateNamespace(whyNot)) {
        return std::nullopt;
    }
    std::string options = "size=" + std::to_string(bytes) + ",mode=0777";
    if (inodes) {
        options += ",nr_inodes=" + std::to_string(*inodes);
    }
    if (::mount("kalvero-test", path.c_str(), "tmpfs", MS_NOSUID | MS_NODEV, options.c_str()) !=
        0) {
        whyNot = std::string("mount -t tmpfs failed: ") + std::strerror(errno);
        return std::nullopt;
    }
    return SmallDisk(path);
}

SmallDiskOrWhyNot SmallDisk::MountOnFolder(const std::string& path, std::size_t bytes,
                                           std::optional<std::size_t> inodes) {
    std::filesystem::create_directories(path);
    std::string whyNot;
    std::optional<SmallDisk> disk = Mount(path, bytes, inodes, whyNot);
    if (!disk) {
        return {std::nullopt, "no small file system to fill: " + whyNot};
    }
    return {std::move(disk), ""};
}

SmallDisk::~SmallDisk() {
    if (!path_.empty()) {
        ::umount2(path_.c_str(), MNT_DETACH);
    }
}

SmallDisk::SmallDisk(SmallDisk&& other) noexcept : path_(std::exchange(other.path_, {})) {}

void SmallDisk::MakeReadOnly() {
    if (::mount(nullptr, path_.c_str(), nullptr, MS_REMOUNT | MS_RDONLY | MS_NOSUID | MS_NODEV,
                nullptr) != 0) {
        throw std::system_error(errno, std::generic_category(), "remount read-only " + path_);
    }
}

std::size_t SmallDisk::BytesUsed() const {
    struct statvfs status {};
    ::statvfs(path_.c_str(), &status);
    return static_cast<std::size_t>(status.f_blocks - status.f_bfree) * status.f_frsize;
}

} // namespace kalvero::testing
