#include "ReplacementFile.h"

#include "FileError.h"

#include <cerrno>
#include <cstdint>
#include <random>
#include <utility>

namespace kalvero {

namespace {

std::string FolderOf(const std::string& path) {
    const auto slash = path.rfind('/');
    if (slash == std::string::npos) {
        return ".";
    }
    return slash == 0 ? "/" : path.substr(0, slash);
}

std::string RandomSuffix(std::mt19937_64& random) {
    static constexpr char letters[] =
        "abcdefghijklmnopqrstuvwxyzABCDEFGHIJKLMNOPQRSTUVWXYZ0123456789";
    std::uniform_int_distribution<std::size_t> pick(0, sizeof letters - 2);
    std::string suffix(10, 'x');
    for (char& c : suffix) {
        c = letters[pick(random)];
    }
    return suffix;
}

} // namespace

ReplacementFile::ReplacementFile(FileSystem& files, std::string targetPath, std::string shownPath,
                                 std::optional<mode_t> keptMode)
    : files_(files), targetPath_(std::move(targetPath)) {
    const std::string folder = FolderOf(targetPath_);
    std::random_device seed;
    std::mt19937_64 random((static_cast<std::uint64_t>(seed()) << 32) ^ seed());
    // 0600 first when the old file's bits follow, so the new content is never more exposed.
    const mode_t createMode = keptMode ? 0600 : 0666;
    for (int attempt = 0; attempt < 100 && !file_.IsOpen(); ++attempt) {
        std::string candidate = folder + "/.kalvero-" + RandomSuffix(random);
        if (auto created = ByteFile::CreateNew(files_, candidate, createMode, shownPath)) {
            file_ = std::move(*created);
            temporaryPath_ = std::move(candidate);
        }
    }
    if (!file_.IsOpen()) {
        throw FileError(FileOperation::Create, shownPath, EEXIST);
    }
    if (keptMode) {
        try {
            file_.ChangeMode(*keptMode & 07777);
        } catch (...) {
            Discard();
            throw;
        }
    }
}

ReplacementFile::~ReplacementFile() {
    if (!done_) {
        Discard();
    }
}

void ReplacementFile::Commit() {
    file_.Sync();
    file_.Close();
    if (files_.Rename(temporaryPath_, targetPath_) != 0) {
        throw FileError(FileOperation::Rename, file_.Path(), errno);
    }
    done_ = true;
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
    files_.Remove(temporaryPath_);
}

} // namespace kalvero
