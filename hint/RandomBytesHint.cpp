#include "RandomBytesHint.h"

#include "BlockCoder.h"
#include "BlockCoding.h"
#include "ByteEntropy.h"
#include "DefaultPassword.h"
#ifdef KALVERO_FILE_TYPES
#include "DenseTypes.h"
#endif
#include "FileDescriptor.h"
#include "SecretMemory.h"
#include "ShortText.h"

#include <algorithm>
#include <cerrno>
#include <fcntl.h>
#include <memory>
#ifdef KALVERO_FILE_TYPES
#include <magic.h>
#endif
#include <sys/stat.h>
#include <unistd.h>
#include <vector>

namespace kalvero {

namespace {

// Random bytes lie within a few hundredths of a bit of their mean from a few hundred bytes on,
// and within about a tenth below that; text and code lie bits below.
constexpr double EntropyMargin = 0.5;

#ifdef KALVERO_FILE_TYPES
class MagicCookie {
  public:
    MagicCookie() : cookie_(magic_open(MAGIC_MIME_TYPE | MAGIC_NO_CHECK_COMPRESS)) {
        if (cookie_ != nullptr && magic_load(cookie_, nullptr) != 0) {
            magic_close(cookie_);
            cookie_ = nullptr;
        }
    }
    ~MagicCookie() {
        if (cookie_ != nullptr) {
            magic_close(cookie_);
        }
    }
    MagicCookie(const MagicCookie&) = delete;
    MagicCookie& operator=(const MagicCookie&) = delete;

    // The MIME type the library gives `bytes`; empty when it cannot say.
    std::string Type(std::span<const std::uint8_t> bytes) const {
        if (cookie_ == nullptr) {
            return {};
        }
        const char* type = magic_buffer(cookie_, bytes.data(), bytes.size());
        return type != nullptr ? type : "";
    }

  private:
    magic_t cookie_;
};

#else
// Built without the file-type library (a build for another processor): the entropy alone
// judges.
class MagicCookie {
  public:
    std::string Type(std::span<const std::uint8_t>) const { return {}; }
};
#endif

} // namespace

// Loaded when a start first needs it: most starts are told by their entropy alone.
struct RandomBytesJudge::FileTypes {
    MagicCookie cookie;
};

RandomBytesJudge::RandomBytesJudge() = default;
RandomBytesJudge::~RandomBytesJudge() = default;

std::string RandomBytesJudge::KnownType(std::span<const std::uint8_t> bytes) const {
    if (!types_) {
        types_ = std::make_unique<FileTypes>();
    }
    return types_->cookie.Type(bytes);
}

bool RandomBytesJudge::KnownDense(std::span<const std::uint8_t> start) const {
#ifdef KALVERO_FILE_TYPES
    return DenseOfType(KnownType(start), start);
#else
    (void)start;
    return false;
#endif
}

bool RandomBytesJudge::LooksLikeRandomBytes(std::span<const std::uint8_t> start) const {
    if (start.size() < ShortestByEntropy) {
        return false;
    }
    if (ByteEntropy(start) < RandomByteEntropy(start.size()) - EntropyMargin) {
        return false;
    }
    // Compressed and encrypted formats are as dense, but they carry a type the library knows.
    return !KnownDense(start);
}

bool RandomBytesJudge::StartLooksLikeRandomBytes(std::span<const std::uint8_t> start) const {
    if (start.empty()) {
        return false; // nothing to lose
    }
    if (start.size() >= ShortestByEntropy) {
        return LooksLikeRandomBytes(start);
    }
    return start.size() < ShortestJudged || (!ReadsAsText(start) && !KnownDense(start));
}

namespace {

// Up to a block of `descriptor`, from its start with `keepOffset` (pread: the offset of the
// descriptor stays), else from where it stands; nullopt on a read error.
std::optional<ByteString> FirstBlock(int descriptor, bool keepOffset) {
    ByteString start(BlockSize);
    std::size_t filled = 0;
    while (filled < start.size()) {
        const ssize_t got = keepOffset
                                ? pread(descriptor, start.data() + filled, start.size() - filled,
                                        static_cast<off_t>(filled))
                                : read(descriptor, start.data() + filled, start.size() - filled);
        if (got < 0 && errno == EINTR) {
            continue;
        }
        if (got < 0) {
            Wipe(start);
            return std::nullopt;
        }
        if (got == 0) {
            break;
        }
        filled += static_cast<std::size_t>(got);
    }
    start.resize(filled);
    return start;
}

} // namespace

bool FileLooksLikeRandomBytes(const std::string& path) {
    const FileDescriptor file(open(path.c_str(), O_RDONLY | O_NONBLOCK | O_NOCTTY | O_CLOEXEC));
    struct stat status {};
    if (!file.IsOpen() || fstat(file.Get(), &status) != 0 || !S_ISREG(status.st_mode)) {
        return false;
    }
    // The decoded file's own text: wiped like the run's buffers when judged.
    std::optional<ByteString> start = FirstBlock(file.Get(), false);
    if (!start) {
        return false;
    }
    const WipedAtExit wiped(*start);
    return LooksLikeRandomBytes(*start);
}

bool DecodedOutputLooksLikeRandomBytes(Direction direction, bool writtenDirectly,
                                       const std::string& outputPath) {
    return direction == Direction::Decode && !writtenDirectly &&
           FileLooksLikeRandomBytes(outputPath);
}

bool LooksLikeRandomBytes(std::span<const std::uint8_t> start) {
    return RandomBytesJudge().LooksLikeRandomBytes(start);
}

bool DecodedStartLooksLikeRandomBytes(std::span<const std::uint8_t> codedStart,
                                      std::span<const std::uint8_t> password) {
    return RandomBytesJudge().DecodedStartLooksLikeRandomBytes(codedStart, password);
}

std::optional<ByteString> CodedStart(int descriptor) {
    struct stat status {};
    if (fstat(descriptor, &status) != 0) {
        return std::nullopt;
    }
    if (!S_ISREG(status.st_mode)) {
        errno = EINVAL;
        return std::nullopt;
    }
    return FirstBlock(descriptor, true);
}

bool RandomBytesJudge::DecodedStartLooksLikeRandomBytes(
    std::span<const std::uint8_t> codedStart, std::span<const std::uint8_t> password) const {
    if (codedStart.empty()) {
        return false;
    }
    const auto block = codedStart.first(std::min<std::size_t>(codedStart.size(), BlockSize));
    ByteString decoded(block.size());
    const WipedAtExit wiped(decoded);
    ByteString fallback = password.empty() ? DefaultPassword() : ByteString();
    const WipedAtExit wipedFallback(fallback);
    // The coder holds its copy of the password in locked pages.
    const auto used = password.empty() ? std::span<const std::uint8_t>(fallback) : password;
    if (coder_) {
        coder_->ChangePassword(used);
    } else {
        coder_ = std::make_unique<BlockCoder>(ByteString(used.begin(), used.end()));
    }
    coder_->Decode(1, block, decoded);
    return StartLooksLikeRandomBytes(decoded);
}

} // namespace kalvero
