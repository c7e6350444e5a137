#include "TestFiles.h"

#include "BlockFileCodec.h"
#include "FileSystem.h"

#include <algorithm>
#include <cerrno>
#include <cstdlib>
#include <cstring>
#include <fcntl.h>
#include <fstream>
#include <iterator>
#include <stdexcept>
#include <sys/stat.h>
#include <unistd.h>

namespace kalvero::testing {

namespace {

// Tests run by root hand some steps to user nobody, who must reach the folder. A temporary
// folder in a clone below root's own home (mode 0700) is out of nobody's reach; then the
// scratch folders go to /tmp, removed as everywhere.
std::filesystem::path ScratchBase() {
    const std::filesystem::path base =
        std::filesystem::absolute(std::filesystem::temp_directory_path());
    if (::geteuid() != 0) {
        return base;
    }
    for (std::filesystem::path folder = base;; folder = folder.parent_path()) {
        struct stat status {};
        if (::stat(folder.c_str(), &status) != 0 || (status.st_mode & S_IXOTH) == 0) {
            return "/tmp";
        }
        if (folder == folder.parent_path()) {
            return base;
        }
    }
}

} // namespace

ScratchFolder::ScratchFolder() {
    std::string pattern = (ScratchBase() / "kalvero-test-XXXXXX").string();
    if (::mkdtemp(pattern.data()) == nullptr) {
        throw std::runtime_error("mkdtemp failed");
    }
    path_ = pattern;
}

ScratchFolder::~ScratchFolder() {
    std::error_code ignored;
    // The overload with an error code does not throw on a failed removal, which in a destructor
    // would end the program.
    std::filesystem::remove_all(path_, ignored);
}

std::vector<std::string> ScratchFolder::Entries() const {
    std::vector<std::string> names;
    for (const auto& entry : std::filesystem::directory_iterator(path_)) {
        names.push_back(entry.path().filename().string());
    }
    // The directory iterator promises no order, and tests compare the result with fixed lists.
    std::sort(names.begin(), names.end());
    return names;
}

ByteString PatternBytes(std::size_t length, std::uint32_t seed) {
    ByteString bytes(length);
    // Seed 0 starts from 12345, not from 0, where the shifts and XORs below would stay for good.
    std::uint32_t x = seed * 2654435761u + 12345u;
    for (auto& byte : bytes) {
        x ^= x << 13;
        x ^= x >> 17;
        x ^= x << 5;
        byte = static_cast<std::uint8_t>(x >> 24);
    }
    return bytes;
}

void WriteBytes(const std::string& path, const ByteString& bytes) {
    std::ofstream out(path, std::ios::binary | std::ios::trunc);
    out.write(reinterpret_cast<const char*>(bytes.data()),
              static_cast<std::streamsize>(bytes.size()));
    // A failed open also puts the stream into its fail state, so this one check covers opening and
    // writing.
    if (!out) {
        throw std::runtime_error("cannot write " + path);
    }
}

void AdoptFileAsOutput(BlockFileCodec& codec, FileSystem& files, const std::string& path) {
    const int descriptor = files.Open(path, O_WRONLY | O_CREAT | O_TRUNC, 0644);
    if (descriptor < 0) {
        throw std::runtime_error("cannot open " + path + ": " + std::strerror(errno));
    }
    codec.AdoptOutput(descriptor, path);
}

ByteString ReadBytes(const std::string& path) {
    std::ifstream in(path, std::ios::binary);
    if (!in) {
        throw std::runtime_error("cannot read " + path);
    }
    return ByteString(std::istreambuf_iterator<char>(in), std::istreambuf_iterator<char>());
}

std::optional<std::uintmax_t> OutputInProgress(pid_t pid, const std::filesystem::path& folder) {
    std::error_code error;
    // The links in /proc show resolved paths, so the folder must be resolved too. The slash keeps
    // "/tmp/a" from matching "/tmp/ab/x".
    const std::string prefix = std::filesystem::canonical(folder, error).string() + "/";
    const std::filesystem::path descriptors = "/proc/" + std::to_string(pid) + "/fd";
    for (const auto& entry : std::filesystem::directory_iterator(descriptors, error)) {
        std::error_code linkError;
        const std::string target = std::filesystem::read_symlink(entry.path(), linkError).string();
        if (linkError || !target.starts_with(prefix)) {
            continue;
        }
        const std::string name = target.substr(prefix.size());
        // Linux shows a file opened without a name as, for example, "#4711 (deleted)" in its
        // folder.
        const bool unnamed = name.starts_with("#") && name.ends_with(" (deleted)");
        if (unnamed || name.starts_with(".kalvero-")) {
            std::error_code sizeError;
            // Asked through the /proc entry, which leads to the open file even when no name does.
            const std::uintmax_t size = std::filesystem::file_size(entry.path(), sizeError);
            if (!sizeError) {
                return size;
            }
        }
    }
    return std::nullopt;
}

} // namespace kalvero::testing
