#include "ReplacementFile.h"

#include "FileError.h"
#include "SignalsHeld.h"

#include <cerrno>
#include <cstdint>
#include <fcntl.h>
#include <fstream>
#include <random>
#include <sys/stat.h>
#include <utility>

namespace kalvero {

namespace {

constexpr int NameAttempts = 100;

std::string HiddenName(std::mt19937_64& random) {
    static constexpr char letters[] =
        "abcdefghijklmnopqrstuvwxyzABCDEFGHIJKLMNOPQRSTUVWXYZ0123456789";
    std::uniform_int_distribution<std::size_t> pick(0, sizeof letters - 2);
    std::string name = ".kalvero-";
    for (int i = 0; i < 10; ++i) {
        name += letters[pick(random)];
    }
    return name;
}

std::mt19937_64 SeededRandom() {
    std::random_device seed;
    return std::mt19937_64((static_cast<std::uint64_t>(seed()) << 32) ^ seed());
}

// A file system or kernel without unnamed files says so with one of these.
bool MeansNoUnnamedFiles(int errorCode) {
    return errorCode == EOPNOTSUPP || errorCode == EISDIR || errorCode == EINVAL;
}

// A file system without renameat2's flags says so with one of these.
bool MeansNoRenameFlags(int errorCode) {
    return errorCode == EINVAL || errorCode == ENOSYS || errorCode == EOPNOTSUPP;
}

// A file system without hard links (FAT, exFAT through FUSE) says so with one of these.
bool MeansNoLinks(int errorCode) {
    return errorCode == EPERM || errorCode == ENOSYS || errorCode == EOPNOTSUPP;
}

bool IsAccessList(const std::string& attribute) {
    return attribute == "system.posix_acl_access" || attribute == "system.posix_acl_default";
}

// Reading the umask without setting it: /proc knows it; else set it and put it back at once.
mode_t CurrentUmask() {
    std::ifstream status("/proc/self/status");
    std::string field;
    while (status >> field) {
        if (field == "Umask:") {
            std::string octal;
            status >> octal;
            return static_cast<mode_t>(std::stoul(octal, nullptr, 8));
        }
    }
    const mode_t mask = ::umask(077);
    ::umask(mask);
    return mask;
}

} // namespace

ReplacementFile::ReplacementFile(FileSystem& files, OutputPlace place, std::string shownPath,
                                 mode_t newFileMode, ExistingOutput existing,
                                 HiddenNameListener hiddenName)
    : files_(files), place_(std::move(place)), shownPath_(std::move(shownPath)),
      newFileMode_(newFileMode & 0777), existing_(existing),
      hiddenNameListener_(std::move(hiddenName)) {
    // A new name is created with its own bits (the umask applies); a replacement with 0600
    // until it has the old file's.
    const mode_t createMode = place_.Existing() ? 0600 : newFileMode_;
    const int unnamed = files_.OpenAt(place_.Folder(), ".", O_TMPFILE | O_WRONLY, createMode);
    if (unnamed >= 0) {
        unnamed_ = true;
        file_ = ByteFile(files_, unnamed, shownPath_);
        try {
            ApplyMetadata();
        } catch (...) {
            Discard();
            throw;
        }
        return;
    }
    if (!MeansNoUnnamedFiles(errno)) {
        throw FileError(FileOperation::Create, shownPath_, errno);
    }
    std::mt19937_64 random = SeededRandom();
    for (int attempt = 0; attempt < NameAttempts; ++attempt) {
        std::string candidate = HiddenName(random);
        // The name and its announcement come together: no signal between them leaves it behind.
        const SignalsHeld held;
        const int named =
            files_.OpenAt(place_.Folder(), candidate, O_WRONLY | O_CREAT | O_EXCL, 0600);
        if (named >= 0) {
            file_ = ByteFile(files_, named, shownPath_);
            TakeName(std::move(candidate));
            return;
        }
        if (errno != EEXIST) {
            throw FileError(FileOperation::Create, shownPath_, errno);
        }
    }
    throw FileError(FileOperation::Create, shownPath_, EEXIST);
}

ReplacementFile::~ReplacementFile() {
    Discard();
}

int ReplacementFile::StatusAtName(struct stat& status) const {
    return files_.StatusAt(place_.Folder(), place_.Name(), status, AT_SYMLINK_NOFOLLOW);
}

void ReplacementFile::TakeName(std::string hidden) {
    hiddenName_ = std::move(hidden);
    if (hiddenNameListener_) {
        try {
            hiddenNameListener_(TemporaryName{place_.Folder(), hiddenName_});
        } catch (...) {
            files_.RemoveAt(place_.Folder(), hiddenName_);
            hiddenName_.clear();
            throw;
        }
    }
}

void ReplacementFile::DropHiddenName() noexcept {
    if (hiddenName_.empty()) {
        return;
    }
    hiddenName_.clear();
    if (hiddenNameListener_) {
        try {
            hiddenNameListener_(std::nullopt);
        } catch (...) {
            // Forgetting a name fails in no listener worth its name; the file is gone anyway.
        }
    }
}

void ReplacementFile::ApplyMetadata() {
    const std::optional<struct stat>& old = place_.Existing();
    if (!old) {
        if (!unnamed_) {
            file_.ChangeMode(newFileMode_ & ~CurrentUmask());
        }
        return;
    }
    std::string names;
    if (files_.ListAttributes(place_.Folder(), place_.Name(), names) != 0) {
        // No attributes on this file system, or no /proc to reach them by.
        if (errno != ENOTSUP && errno != ENOENT) {
            throw FileError(FileOperation::Permissions, shownPath_, errno);
        }
        names.clear();
    }
    bool hadAccessList = false;
    for (std::size_t at = 0; at < names.size();) {
        const std::size_t end = names.find('\0', at);
        const std::string attribute = names.substr(at, end - at);
        at = end == std::string::npos ? names.size() : end + 1;
        // File capabilities are a privilege like setuid: never granted to new content.
        if (attribute.empty() || attribute == "security.capability") {
            continue;
        }
        hadAccessList = hadAccessList || attribute == "system.posix_acl_access";
        std::string value;
        const bool copied =
            files_.GetAttribute(place_.Folder(), place_.Name(), attribute, value) == 0 &&
            files_.SetAttribute(file_.Descriptor(), attribute, value) == 0;
        // Without its access list the old file's group bits would open it to more users; other
        // attributes (of a security module, of root) go where the process may set them.
        if (!copied && IsAccessList(attribute) && errno != ENODATA) {
            throw FileError(FileOperation::Permissions, shownPath_, errno);
        }
    }
    // Made in the folder, the new file took the folder's default access list, which the old
    // file may not have had: that would open it to users the old one kept out.
    if (!hadAccessList &&
        files_.RemoveAttribute(file_.Descriptor(), "system.posix_acl_access") != 0 &&
        errno != ENODATA && errno != ENOTSUP) {
        throw FileError(FileOperation::Permissions, shownPath_, errno);
    }
    if (files_.ChangeOwner(file_.Descriptor(), old->st_uid, old->st_gid) != 0) {
        // Not root: the group may still be one of the user's.
        files_.ChangeOwner(file_.Descriptor(), static_cast<uid_t>(-1), old->st_gid);
    }
    file_.ChangeMode(old->st_mode & 0777);
}

int ReplacementFile::LinkUnnamed(const std::string& name) {
    // Linking the descriptor itself needs a privilege; its /proc entry does not.
    const int linked = files_.LinkAt(file_.Descriptor(), "", place_.Folder(), name, AT_EMPTY_PATH);
    if (linked == 0 || errno == EEXIST) {
        return linked;
    }
    const std::string byDescriptor = "/proc/self/fd/" + std::to_string(file_.Descriptor());
    return files_.LinkAt(AT_FDCWD, byDescriptor, place_.Folder(), name, AT_SYMLINK_FOLLOW);
}

void ReplacementFile::TakeHiddenName() {
    std::mt19937_64 random = SeededRandom();
    for (int attempt = 0; attempt < NameAttempts; ++attempt) {
        std::string candidate = HiddenName(random);
        if (LinkUnnamed(candidate) == 0) {
            TakeName(std::move(candidate));
            return;
        }
        if (errno != EEXIST) {
            throw FileError(FileOperation::Rename, shownPath_, errno);
        }
    }
    throw FileError(FileOperation::Rename, shownPath_, EEXIST);
}

void ReplacementFile::PutInPlace() {
    const int folder = place_.Folder();
    const std::string& name = place_.Name();
    if (existing_ == ExistingOutput::Replace) {
        if (files_.RenameAt(folder, hiddenName_, name, 0) != 0) {
            throw FileError(FileOperation::Rename, shownPath_, errno);
        }
        DropHiddenName();
        return;
    }
    if (files_.RenameAt(folder, hiddenName_, name, RENAME_NOREPLACE) == 0) {
        DropHiddenName();
        return;
    }
    if (!MeansNoRenameFlags(errno)) {
        throw FileError(FileOperation::Rename, shownPath_, errno);
    }
    // A second name that must be new, then the hidden one goes.
    if (files_.LinkAt(folder, hiddenName_, folder, name, 0) == 0) {
        files_.RemoveAt(folder, hiddenName_);
        DropHiddenName();
        return;
    }
    if (!MeansNoLinks(errno)) {
        throw FileError(FileOperation::Rename, shownPath_, errno);
    }
    // No way to take a name only while it is free: the name is looked at just before a plain
    // rename. Another program that takes it in between loses its file to this one; the hidden
    // name is this run's own, so nothing else is moved.
    struct stat there {};
    if (files_.StatusAt(folder, name, there, AT_SYMLINK_NOFOLLOW) == 0) {
        throw FileError(FileOperation::Rename, shownPath_, EEXIST);
    }
    if (errno != ENOENT) {
        throw FileError(FileOperation::Rename, shownPath_, errno);
    }
    if (files_.RenameAt(folder, hiddenName_, name, 0) != 0) {
        throw FileError(FileOperation::Rename, shownPath_, errno);
    }
    DropHiddenName();
}

void ReplacementFile::Commit(const std::function<void()>& lastCheck) {
    try {
        file_.Sync();
        if (!unnamed_) {
            ApplyMetadata(); // only now: the incomplete file stays closed to others
        }
        // The steps that give the new file a name and put it in place run with every signal
        // held, so that none ends the process between them and leaves the hidden name behind.
        const SignalsHeld held;
        if (unnamed_ && existing_ == ExistingOutput::Refuse) {
            // A link never replaces: the new file takes the free name at once, without a hidden
            // one that a kill could leave behind.
            lastCheck();
            if (LinkUnnamed(place_.Name()) != 0) {
                throw FileError(FileOperation::Rename, shownPath_, errno);
            }
            done_ = true;
            try {
                file_.Close();
            } catch (const FileError&) {
                // Its bytes are on the disk already (Sync) and in place: a close tells no more.
            }
        } else {
            if (unnamed_) {
                TakeHiddenName();
            }
            file_.Close();
            lastCheck();
            PutInPlace();
            done_ = true;
        }
    } catch (...) {
        Discard();
        throw;
    }
    SyncFolder();
}

void ReplacementFile::SyncFolder() {
    // The new name is an entry of the folder: until the folder is on the disk, a power cut may
    // take the name away again, or bring the old file back. EINVAL: a file system that has no
    // folder to flush.
    if (files_.SyncFolder(place_.Folder()) != 0 && errno != EINVAL) {
        throw FileError(FileOperation::SyncFolder, shownPath_, errno);
    }
}

void ReplacementFile::Discard() noexcept {
    if (done_) {
        return;
    }
    done_ = true;
    try {
        file_.Close();
    } catch (const FileError&) {
        // The file is removed anyway; its close error tells nothing more.
    }
    if (!hiddenName_.empty()) {
        // Held, so that a signal cannot come between the removal and its announcement.
        const SignalsHeld held;
        files_.RemoveAt(place_.Folder(), hiddenName_);
        DropHiddenName();
    }
}

} // namespace kalvero
