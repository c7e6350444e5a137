// Whether two file statuses are of one file: the same device and inode, whatever the names.
#pragma once

#include <sys/stat.h>

namespace kalvero {

inline bool SameFile(const struct stat& a, const struct stat& b) {
    return a.st_dev == b.st_dev && a.st_ino == b.st_ino;
}

} // namespace kalvero
