// An output flushed to the disk before it is kept has its bytes started on their way to the disk
// in large pieces as they are written, so that the flush at the end waits only for the last ones.
#include "BatchWriter.h"
#include "BlockFileCodec.h"
#include "FileSystem.h"
#include "RecordingObserver.h"
#include "TestFiles.h"

#include <gtest/gtest.h>
#include <utility>
#include <vector>

namespace kalvero {
namespace {

using testing::PatternBytes;
using testing::ReadBytes;
using testing::RecordingObserver;
using testing::ScratchFolder;
using testing::WriteBytes;

// The real file system, noting every range whose write-back is started and when it syncs.
class WriteBackRecorder final : public PosixFileSystem {
  public:
    int StartWriteBack(int descriptor, off_t offset, off_t length) override {
        ranges.emplace_back(offset, length);
        return PosixFileSystem::StartWriteBack(descriptor, offset, length);
    }
    int Sync(int descriptor) override {
        rangesAtSync = ranges.size();
        return PosixFileSystem::Sync(descriptor);
    }

    std::vector<std::pair<off_t, off_t>> ranges;
    std::size_t rangesAtSync = 0;
};

struct WriteBackRun {
    std::vector<std::pair<off_t, off_t>> ranges;
    std::size_t rangesAtSync = 0;
    ByteString output;
};

WriteBackRun RunEncode(const ScratchFolder& folder, std::size_t size, bool direct,
                       unsigned threads) {
    WriteBytes(folder.File("input"), PatternBytes(size, 9));
    WriteBackRecorder files;
    RecordingObserver observer;
    BlockFileCodec codec(files);
    codec.OpenInput(folder.File("input"));
    if (direct) {
        testing::AdoptFileAsOutput(codec, files, folder.File("output"));
    } else {
        codec.CreateOutput(folder.File("output"));
    }
    EXPECT_EQ(codec.RunBlocks(Direction::Encode, ToByteString("geheim"), observer, threads),
              RunOutcome::Complete);
    return {files.ranges, files.rangesAtSync, ReadBytes(folder.File("output"))};
}

// In pieces of at least WriteBackPiece but the last, however small the batches.
TEST(WriteBack, CoversAReplacedOutputInOrderBeforeItsFlush) {
    ScratchFolder folder;
    const auto piece = static_cast<std::size_t>(BatchWriter::WriteBackPiece);
    for (const std::size_t size :
         {std::size_t{1}, std::size_t{300} * BlockSize + 17, 3 * piece + BlockSize + 5}) {
        for (const unsigned threads : {1u, 4u}) {
            const WriteBackRun run = RunEncode(folder, size, false, threads);
            ASSERT_FALSE(run.ranges.empty()) << size << " " << threads;
            off_t next = 0;
            for (std::size_t r = 0; r < run.ranges.size(); ++r) {
                const auto [offset, length] = run.ranges[r];
                EXPECT_EQ(offset, next) << size << " " << threads;
                EXPECT_GT(length, 0) << size << " " << threads;
                if (r + 1 < run.ranges.size()) {
                    EXPECT_GE(static_cast<std::size_t>(length), piece)
                        << size << " " << threads << ", range " << r;
                }
                next = offset + length;
            }
            EXPECT_LE(run.ranges.size(), size / piece + 1) << size << " " << threads;
            EXPECT_EQ(static_cast<std::size_t>(next), size) << threads;
            EXPECT_EQ(run.rangesAtSync, run.ranges.size()) << size << " " << threads;
            EXPECT_EQ(run.output.size(), size);
        }
    }
}

// An output written in place is never flushed, so nothing is started early either.
TEST(WriteBack, LeavesADirectOutputToTheSystem) {
    ScratchFolder folder;
    EXPECT_TRUE(RunEncode(folder, 3 * BlockSize, true, 2).ranges.empty());
}

} // namespace
} // namespace kalvero
