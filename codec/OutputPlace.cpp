/*
 * Resolves an output path to an open folder and a name inside it, and notes what stands there and
 * whether a new file may replace it. Find walks symbolic links itself until it reaches the final
 * name; Entry and At take the name as it stands and merely note a link. The place owns its folder
 * descriptor, so later calls relative to it reach the same folder even if that is renamed
 * meanwhile.
 */
#include "OutputPlace.h"

#include "FileError.h"
#include "SameFile.h"

#include <cerrno>
#include <fcntl.h>
#include <utility>

namespace kalvero {

namespace {

// The kernel follows at most 40 links in one lookup; so does this.
constexpr int MostLinks = 40;

struct Split {
    std::string folder;
    std::string name;
};

// "out" gives "." and "out", "/out" gives "/" and "out", and "a/b/" gives "a/b" and an empty name,
// which the callers refuse.
Split SplitPath(const std::string& path) {
    const auto slash = path.rfind('/');
    if (slash == std::string::npos) {
        return {".", path};
    }
    return {slash == 0 ? "/" : path.substr(0, slash), path.substr(slash + 1)};
}

// O_PATH needs no read permission on the folder. The caller owns the descriptor; `path` serves the
// error message alone.
int OpenFolder(FileSystem& files, int from, const std::string& folder, const std::string& path) {
    const int descriptor = files.OpenAt(from, folder, O_PATH | O_DIRECTORY, 0);
    if (descriptor < 0) {
        throw FileError(FileOperation::Create, path, errno);
    }
    return descriptor;
}

} // namespace

OutputPlace OutputPlace::Find(FileSystem& files, const std::string& path) {
    const Split split = SplitPath(path);
    if (split.name.empty() || split.name == "." || split.name == "..") {
        throw FileError(FileOperation::Create, path, EISDIR);
    }
    OutputPlace place(files, OpenFolder(files, AT_FDCWD, split.folder, path), split.name);
    std::optional<struct stat> followed; // what the kernel finds behind the first link
    // Each round returns, throws or moves one link further; `links` counts those already followed.
    for (int links = 0;; ++links) {
        struct stat status {};
        if (files.StatusAt(place.folder_, place.name_, status, AT_SYMLINK_NOFOLLOW) != 0) {
            if (errno != ENOENT) {
                throw FileError(FileOperation::Create, path, errno);
            }
            // A missing name is a new output if the path itself led here, but a dangling link if a
            // link did.
            if (links > 0) {
                throw FileError(FileOperation::DanglingLink, path, ENOENT);
            }
            place.replaceable_ = true;
            return place;
        }
        if (!S_ISLNK(status.st_mode)) {
            if (followed && !SameFile(*followed, status)) {
                // A link of /proc that names no path (a deleted file): written where it leads.
                place.existing_ = followed;
                return place;
            }
            place.existing_ = status;
            place.replaceable_ = S_ISREG(status.st_mode);
            return place;
        }
        // Forty links are followed; a forty-first is refused.
        if (links == MostLinks) {
            throw FileError(FileOperation::Create, path, ELOOP);
        }
        // Asked once, at the first link: flags 0 lets the kernel follow the whole chain.
        if (!followed) {
            struct stat target {};
            if (files.StatusAt(place.folder_, place.name_, target, 0) != 0) {
                if (errno == ENOENT) {
                    throw FileError(FileOperation::DanglingLink, path, ENOENT);
                }
                throw FileError(FileOperation::Create, path, errno);
            }
            // The place still names the link here, so opening that name leaves the following to
            // the kernel.
            if (!S_ISREG(target.st_mode)) {
                // A device, a FIFO or a folder is written (or refused) where the link leads.
                place.existing_ = target;
                return place;
            }
            followed = target;
        }
        std::string text;
        if (files.ReadLinkAt(place.folder_, place.name_, text) != 0) {
            throw FileError(FileOperation::Create, path, errno);
        }
        Split next = SplitPath(text);
        if (next.name.empty()) {
            throw FileError(FileOperation::Create, path, EISDIR);
        }
        // A relative target counts from the folder that holds the link. The new folder is opened
        // before MoveTo closes the old one, because arguments are evaluated before the call.
        place.MoveTo(OpenFolder(files, place.folder_, next.folder, path), std::move(next.name));
    }
}

// At duplicates the descriptor, so the one opened here is closed on success and on failure.
OutputPlace OutputPlace::Entry(FileSystem& files, const std::string& path) {
    const Split split = SplitPath(path);
    const int folder = OpenFolder(files, AT_FDCWD, split.folder, path);
    try {
        OutputPlace place = At(files, folder, split.name, path);
        files.Close(folder);
        return place;
    } catch (...) {
        files.Close(folder);
        throw;
    }
}

OutputPlace OutputPlace::At(FileSystem& files, int folder, const std::string& name,
                            const std::string& path) {
    if (name.empty() || name == "." || name == ".." || name.find('/') != std::string::npos) {
        throw FileError(FileOperation::Create, path, EINVAL);
    }
    // The caller keeps `folder`; the place gets a duplicate that it can close on its own.
    const int own = ::fcntl(folder, F_DUPFD_CLOEXEC, 0);
    if (own < 0) {
        throw FileError(FileOperation::Create, path, errno);
    }
    // From here on the place owns `own`, so a later throw closes it.
    OutputPlace place(files, own, name);
    place.followsNoLink_ = true;
    struct stat status {};
    if (files.StatusAt(own, name, status, AT_SYMLINK_NOFOLLOW) != 0) {
        if (errno != ENOENT) {
            throw FileError(FileOperation::Create, path, errno);
        }
        place.replaceable_ = true;
        return place;
    }
    if (S_ISLNK(status.st_mode)) {
        // A new name as far as the file goes: the link's own bits and owner are nobody's.
        place.replaceable_ = true;
        place.linkThere_ = true;
        return place;
    }
    place.existing_ = status;
    place.replaceable_ = S_ISREG(status.st_mode);
    return place;
}

// Regular files, block devices and links not followed need consent. A new name, a FIFO, a
// character device or a folder does not.
bool OutputPlace::NeedsConsent() const {
    return linkThere_ ||
           (existing_ && (S_ISREG(existing_->st_mode) || S_ISBLK(existing_->st_mode)));
}

OutputPlace::~OutputPlace() {
    if (folder_ >= 0) {
        files_->Close(folder_);
    }
}

// The source is left with -1, so its destructor does not close the descriptor a second time.
OutputPlace::OutputPlace(OutputPlace&& other) noexcept
    : files_(other.files_), folder_(std::exchange(other.folder_, -1)),
      name_(std::move(other.name_)), existing_(other.existing_), replaceable_(other.replaceable_),
      followsNoLink_(other.followsNoLink_), linkThere_(other.linkThere_) {}

// Takes over `folder`. The new descriptor is stored before the old one is closed.
void OutputPlace::MoveTo(int folder, std::string name) {
    files_->Close(std::exchange(folder_, folder));
    name_ = std::move(name);
}

} // namespace kalvero
