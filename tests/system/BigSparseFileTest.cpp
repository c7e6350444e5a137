// A sparse file of more than 4 GiB through the codec: sizes, counts and block numbers beyond
// 32 bits. The percentages rise to 100, the output is as long as the input, and blocks beyond
// 2 GiB and 4 GiB decode with the reference cipher under their own block numbers.
#include "BlockFileCodec.h"
#include "Cipher.h"
#include "FileDescriptor.h"
#include "FileSystem.h"
#include "TestFiles.h"

#include <chrono>
#include <cstdio>
#include <fcntl.h>
#include <gtest/gtest.h>
#include <sys/statvfs.h>
#include <unistd.h>

namespace kalvero {
namespace {

using testing::ScratchFolder;

// Signed 64 bits, so that sizes and offsets past 4294967295 are computed without wrapping.
constexpr std::int64_t B = BlockSize;
constexpr std::int64_t GiB = std::int64_t{1} << 30;

// Counts instead of keeping: a run of 400 000 blocks.
class CountingObserver final : public CodecObserver {
  public:
    void ShowProgress(int percent) override {
        // A repeated percentage is in order, since many blocks share one; only a step back or a
        // value above 100 counts.
        if (percent < last || percent > 100) {
            ++misorderedPercents;
        }
        for (int p = std::max(last, 0); p <= percent && p <= 100; ++p) {
            seen[static_cast<std::size_t>(p)] = true;
        }
        last = percent;
        ++reads;
    }
    void ShowForeColor(const Colour&) override {}
    void ShowBlock(const ByteString& sourceText, const ByteString&) override {
        bytes += static_cast<std::int64_t>(sourceText.size());
        longBlocks += sourceText.size() > static_cast<std::size_t>(B) ? 1 : 0;
    }
    void ProcessEvents() override { ++events; }

    int last = 0;
    int misorderedPercents = 0;
    bool seen[101] = {};
    std::int64_t reads = 0;
    std::int64_t events = 0;
    std::int64_t bytes = 0;
    std::int64_t longBlocks = 0;
};

// Reads without moving the descriptor's offset. The result is cut to what was read: shorter at the
// end of the file, empty on an error.
ByteString ReadAt(int descriptor, std::int64_t offset, std::int64_t length) {
    ByteString bytes(static_cast<std::size_t>(length));
    const ssize_t n = ::pread(descriptor, bytes.data(), bytes.size(), offset);
    bytes.resize(n > 0 ? static_cast<std::size_t>(n) : 0);
    return bytes;
}

// Codes a sparse file with the real file system, checks the totals the observer gathered, then
// reads single blocks back from both files and decodes them on their own. Only the blocks that
// hold a mark are compared, which spares decoding the whole output.
TEST(BigSparseFile, BeyondFourGibibytesCodesEveryBlockUnderItsOwnNumber) {
    const std::int64_t size = 4 * GiB + 3 * B + 123;
    // Rounds up, so that a partial last block counts: with blocks of 10 bytes, 31 bytes would give
    // (31 + 9) / 10 = 4.
    const std::int64_t blocks = (size + B - 1) / B;
    ScratchFolder folder;
    struct statvfs disk {};
    ASSERT_EQ(::statvfs(folder.Path().c_str(), &disk), 0);
    // f_bavail is what users without privileges may still take, counted in units of f_frsize.
    const auto free =
        static_cast<std::int64_t>(disk.f_bavail) * static_cast<std::int64_t>(disk.f_frsize);
    // The input is nearly all hole and takes little room; the coded file is written in full. One
    // GiB is kept to spare.
    if (free < size + GiB) {
        GTEST_SKIP() << "the coded file needs " << size << " bytes on " << folder.Path()
                     << ", only " << free << " are free";
    }
    const std::string plainPath = folder.File("sparse");
    const std::string codedPath = folder.File("coded");
    // Zeros with marks that tell the blocks apart, around 2 GiB, 4 GiB and the end.
    const std::int64_t marks[] = {0, 2 * GiB - 5, 4 * GiB - 1, 4 * GiB + B, size - 10};
    {
        const FileDescriptor plain(::open(plainPath.c_str(), O_WRONLY | O_CREAT | O_TRUNC, 0644));
        // Lengthens the empty file without writing: the hole reads as zeros.
        ASSERT_EQ(::ftruncate(plain.Get(), size), 0);
        for (const std::int64_t mark : marks) {
            const std::string text = "mark at " + std::to_string(mark);
            // The mark at size - 10 would be 18 characters long; cut to 10 bytes, it ends with the
            // file instead of lengthening it. The texts at 2 GiB - 5 and 4 GiB - 1 run across
            // those limits.
            const auto length =
                std::min<std::int64_t>(static_cast<std::int64_t>(text.size()), size - mark);
            ASSERT_EQ(::pwrite(plain.Get(), text.data(), static_cast<std::size_t>(length), mark),
                      length);
        }
    }

    const ByteString password = ToByteString("sparsam");
    CountingObserver observer;
    const auto start = std::chrono::steady_clock::now();
    {
        PosixFileSystem files;
        BlockFileCodec codec(files);
        codec.OpenInput(plainPath);
        ASSERT_EQ(codec.FileSize(), size);
        // Written where it is: what is timed is the coding, not a flush of gigabytes.
        testing::AdoptFileAsOutput(codec, files, codedPath);
        ASSERT_EQ(codec.RunBlocks(Direction::Encode, password, observer), RunOutcome::Complete);
    }
    const double seconds =
        std::chrono::duration<double>(std::chrono::steady_clock::now() - start).count();
    std::printf("%lld bytes coded in %.1f s (%.0f MiB/s)\n", static_cast<long long>(size), seconds,
                static_cast<double>(size) / seconds / (1024.0 * 1024.0));

    EXPECT_EQ(observer.misorderedPercents, 0);
    EXPECT_EQ(observer.last, 100);
    EXPECT_EQ(std::count(std::begin(observer.seen), std::end(observer.seen), true), 101)
        << "a percentage was skipped";
    EXPECT_EQ(observer.reads, blocks + 1);
    EXPECT_EQ(observer.events, blocks + 1);
    // Together with the next check: the blocks shown add up to the whole input, and none was
    // longer than a block may be.
    EXPECT_EQ(observer.bytes, size);
    EXPECT_EQ(observer.longBlocks, 0);

    const FileDescriptor plain(::open(plainPath.c_str(), O_RDONLY));
    const FileDescriptor coded(::open(codedPath.c_str(), O_RDONLY));
    struct stat status {};
    ASSERT_EQ(::fstat(coded.Get(), &status), 0);
    EXPECT_EQ(status.st_size, size);
    for (const std::int64_t mark : marks) {
        // Block numbers start at 1: a mark at 0 lies in block 1 at offset 0, a mark at B in block
        // 2 at offset B.
        const std::int64_t number = mark / B + 1;
        const std::int64_t offset = (number - 1) * B;
        const ByteString codedBlock = ReadAt(coded.Get(), offset, B);
        const ByteString key = BlockKey(password, static_cast<std::uint64_t>(number));
        const auto length = static_cast<std::int64_t>(codedBlock.size());
        // ReadAt() gives an empty string on an error, and two empty strings could compare as equal
        // below.
        ASSERT_GT(length, 0) << "block " << number;
        // The last mark's block ends with the file and may be shorter than B; both reads then stop
        // at the same place.
        EXPECT_EQ(ReferenceDecode(codedBlock, key), ReadAt(plain.Get(), offset, B))
            << "block " << number;
    }
}

} // namespace
} // namespace kalvero
