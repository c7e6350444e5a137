// Whether two files are one: the same device and inode, whatever the names that lead to them.
// Every comparison of a file's identity goes through here.
#pragma once

#include <compare>
#include <sys/stat.h>

namespace kalvero {

// The identity of a file, kept to compare with a later look at a name or a descriptor.
struct FileId {
    dev_t device = 0;
    ino_t inode = 0;

    friend auto operator<=>(const FileId&, const FileId&) = default;
};

inline FileId IdOf(const struct stat& status) {
    return {status.st_dev, status.st_ino};
}

inline bool SameFile(const struct stat& a, const struct stat& b) {
    return IdOf(a) == IdOf(b);
}

inline bool SameFile(const struct stat& now, const FileId& before) {
    return IdOf(now) == before;
}

} // namespace kalvero
