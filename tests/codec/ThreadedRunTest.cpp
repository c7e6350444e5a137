// Runs on worker threads against runs on the calling thread alone: the same output, the same
// reports on the calling thread, the same end at a fault, and a bounded read-ahead.
#include "BlockBatch.h"
#include "BlockFileCodec.h"
#include "BlockWorkers.h"
#include "ExpectedReports.h"
#include "FaultyFileSystem.h"
#include "RecordingObserver.h"
#include "TestFiles.h"

#include <cerrno>
#include <functional>
#include <gtest/gtest.h>
#include <optional>
#include <thread>

namespace kalvero {
namespace {

using testing::FaultyFileSystem;
using testing::PatternBytes;
using testing::ReadBytes;
using testing::RecordingObserver;
using testing::ReportsUntil;
using testing::ScratchFolder;
using testing::Stop;
using testing::WriteBytes;

constexpr std::size_t B = BlockSize;
// Several batches of blocks, more than a run on two threads holds at once.
constexpr std::size_t manyBlocks = 237;
// The file is 236 full blocks and a last piece of 4321 bytes, so a fault placed 123 bytes into
// block 237 still falls inside the data.
constexpr std::size_t many = (manyBlocks - 1) * B + 4321;

// Every report in order, the thread each came on, and the most bytes read but not yet shown.
class WatchingObserver : public RecordingObserver {
  public:
    // Keeps a reference, so the file system must outlive the observer.
    explicit WatchingObserver(const FaultyFileSystem& files) : files_(files) {}

    void ShowProgress(int percent) override {
        Note();
        RecordingObserver::ShowProgress(percent);
    }
    void ShowForeColor(const Colour& c) override {
        Note();
        RecordingObserver::ShowForeColor(c);
    }
    void ShowBlock(const ByteString& sourceText, const ByteString& codedText) override {
        Note();
        shown_ += sourceText.size();
        RecordingObserver::ShowBlock(sourceText, codedText);
    }
    void ProcessEvents() override {
        Note();
        // With five full blocks read and two shown, this gives 3 * B. The subtraction is unsigned
        // and relies on a block being read before it is shown.
        readAhead = std::max(readAhead, files_.BytesRead() - shown_);
        RecordingObserver::ProcessEvents();
    }

    int foreignThreadReports = 0;
    std::size_t readAhead = 0;

  private:
    // Counts a report from a foreign thread instead of failing on the spot, so the run goes on and
    // ExpectSameRun judges the total.
    void Note() {
        if (std::this_thread::get_id() != caller_) {
            ++foreignThreadReports;
        }
    }

    const FaultyFileSystem& files_;
    // Taken when the observer is constructed, so the observer has to be built on the thread that
    // calls RunBlocks.
    const std::thread::id caller_ = std::this_thread::get_id();
    std::size_t shown_ = 0;
};

// What one run left behind, in a form that two runs can be compared by. Either outcome is set, or
// failedOperation and errorCode are, depending on whether RunBlocks returned or threw a FileError.
struct RunRecord {
    std::optional<RunOutcome> outcome; // none when the run threw
    std::optional<FileOperation> failedOperation;
    int errorCode = 0;
    ByteString output;
    std::vector<std::string> reports;
    int foreignThreadReports = 0;
    std::size_t readAhead = 0;
    std::size_t openDescriptors = 0;
    int transfersAfterFault = 0;
};

// The most blocks a run on `threads` threads holds at once, read but not yet written: its
// batches, and the part of a block that a stalled input left for the next one.
std::size_t BlocksInFlight(unsigned threads) {
    // ThreadCount is applied first, so callers pass the same number they gave to RunBlocks,
    // DefaultThreads included.
    return BlockWorkers::BatchesInFlight(ThreadCount(threads)) * BlockBatch::MaxBlocks + 1;
}

using Injection = std::function<void(FaultyFileSystem&)>;

// Codes "input" into "output" within the folder and gathers the result. Each call builds its own
// file system, observer and codec, so counters and injected faults don't carry over from one run
// to the next.
RunRecord RunFile(const ScratchFolder& folder, Direction direction, unsigned threads,
                  const Injection& inject = {}) {
    FaultyFileSystem files;
    // Calling an empty std::function would throw, and fault-free runs pass none.
    if (inject) {
        inject(files);
    }
    WatchingObserver observer(files);
    RunRecord record;
    {
        // The codec lives in an inner scope so that it is destroyed before the output is read back
        // and the open descriptors are counted. The file system and observer it uses are declared
        // outside and outlive it.
        BlockFileCodec codec(files);
        codec.OpenInput(folder.File("input"));
        // Written where it is, so that a failed run shows what it wrote.
        testing::AdoptFileAsOutput(codec, files, folder.File("output"));
        try {
            record.outcome = codec.RunBlocks(direction, ToByteString("geheim"), observer, threads);
        } catch (const FileError& error) {
            // Another kind of exception is not caught here and fails the test itself.
            record.failedOperation = error.Operation();
            record.errorCode = error.ErrorCode();
        }
    }
    record.output = ReadBytes(folder.File("output"));
    record.reports = observer.reports;
    record.foreignThreadReports = observer.foreignThreadReports;
    record.readAhead = observer.readAhead;
    record.openDescriptors = files.OpenDescriptors();
    record.transfersAfterFault = files.TransfersAfterFault();
    return record;
}

// The first five checks compare with the one-thread run. The last four are absolute, because
// read-ahead may differ between thread counts and has to stay within its bound, while the other
// three must be zero.
void ExpectSameRun(const RunRecord& threaded, const RunRecord& single, unsigned threads) {
    EXPECT_EQ(threaded.outcome, single.outcome) << threads;
    EXPECT_EQ(threaded.failedOperation, single.failedOperation) << threads;
    EXPECT_EQ(threaded.errorCode, single.errorCode) << threads;
    EXPECT_EQ(threaded.output, single.output) << threads;
    EXPECT_EQ(threaded.reports, single.reports) << threads;
    EXPECT_EQ(threaded.foreignThreadReports, 0) << threads;
    EXPECT_LE(threaded.readAhead, BlocksInFlight(threads) * B) << threads;
    EXPECT_EQ(threaded.openDescriptors, 0u) << threads;
    EXPECT_EQ(threaded.transfersAfterFault, 0) << threads;
}

// One thread is missing because that run is the reference.
constexpr unsigned threadCounts[] = {2, 5, DefaultThreads};

// ---- Fault-free runs of every size that matters ---------------------------------------------

class ThreadedRuns : public ::testing::TestWithParam<std::tuple<std::size_t, Direction>> {
  protected:
    ScratchFolder folder;
};

TEST_P(ThreadedRuns, GiveTheOutputAndReportsOfOneThread) {
    const auto [size, direction] = GetParam();
    WriteBytes(folder.File("input"), PatternBytes(size, 21));
    const RunRecord single = RunFile(folder, direction, 1);
    // Without this, two runs that failed in the same way would compare as equal.
    ASSERT_EQ(single.outcome, RunOutcome::Complete);
    ASSERT_EQ(single.output.size(), size);
    for (const unsigned threads : threadCounts) {
        ExpectSameRun(RunFile(folder, direction, threads), single, threads);
    }
}

// Six sizes in two directions give twelve cases: no block at all, a single byte, and one byte to
// either side of a full block among them.
INSTANTIATE_TEST_SUITE_P(
    Sizes, ThreadedRuns,
    ::testing::Combine(::testing::Values(std::size_t{0}, std::size_t{1}, B - 1, B, B + 1, many),
                       ::testing::Values(Direction::Encode, Direction::Decode)),
    [](const auto& info) {
        // GoogleTest takes letters, digits and underscores in a case name, and names must be
        // unique, as in "size_1_decode".
        return "size_" + std::to_string(std::get<0>(info.param)) +
               (std::get<1>(info.param) == Direction::Encode ? "_encode" : "_decode");
    });

// An input that delivers a few blocks and a part per read, as a pipe does, all through a run.
TEST(ThreadedShortReads, GiveTheOutputAndReportsOfWholeReads) {
    ScratchFolder folder;
    WriteBytes(folder.File("input"), PatternBytes(many, 24));
    const RunRecord whole = RunFile(folder, Direction::Encode, 1);
    ASSERT_EQ(whole.outcome, RunOutcome::Complete);
    // One thread is tested here too, since the reference was made with whole reads.
    for (const unsigned threads : {1u, 2u, DefaultThreads}) {
        // The first read can end halfway through block 4, so the rest of that block has to come
        // from a later read without changing where blocks begin.
        ExpectSameRun(RunFile(folder, Direction::Encode, threads,
                              [](FaultyFileSystem& files) { files.ReadAtMost(3 * B + B / 2); }),
                      whole, threads);
    }
}

// The read-ahead stays within a bound that the file's size does not move, however many blocks
// the threads could take.
TEST(ThreadedRunMemory, ReadsAheadAFixedNumberOfBlocks) {
    // Only the bound is computed here, at most 64 MiB, so no run with 1000 threads is started.
    for (const unsigned threads : {1u, 2u, 64u, 1000u}) {
        EXPECT_LE(BlocksInFlight(threads) * B, std::size_t{64} << 20) << threads;
    }
    ScratchFolder folder;
    WriteBytes(folder.File("input"), PatternBytes(many, 22));
    const RunRecord run = RunFile(folder, Direction::Encode, 2);
    // The file must be larger than the bound, or a run that read it whole at once would pass the
    // check below.
    EXPECT_LT(BlocksInFlight(2), manyBlocks);
    EXPECT_LE(run.readAhead, BlocksInFlight(2) * B);
}

// ---- A fault at block k ---------------------------------------------------------------------

enum class Fault { ReadFails, WriteFails, MediumFullAtBlockStart, MediumFullInBlock };

struct FaultAt {
    Fault fault;
    std::size_t block; // from 1
};

// GoogleTest finds this by argument-dependent lookup, so it has to stay in the namespace of
// FaultAt.
void PrintTo(const FaultAt& c, std::ostream* out) {
    *out << "fault " << static_cast<int>(c.fault) << " at block " << c.block;
}

class ThreadedFaults : public ::testing::TestWithParam<FaultAt> {
  protected:
    ScratchFolder folder;
};

TEST_P(ThreadedFaults, EndTheRunAsOneThreadDoesAtTheSameBlock) {
    const FaultAt c = GetParam();
    WriteBytes(folder.File("input"), PatternBytes(many, 23));
    const RunRecord faultFree = RunFile(folder, Direction::Encode, 1);
    ASSERT_EQ(faultFree.outcome, RunOutcome::Complete);

    // Blocks count from 1, so block 99 starts after 98 * B bytes.
    const std::size_t start = (c.block - 1) * B;
    const Injection inject = [&](FaultyFileSystem& files) {
        switch (c.fault) {
        case Fault::ReadFails:
            files.FailReadAt(start + 123, EIO);
            break;
        case Fault::WriteFails:
            files.FailWriteAt(start + 123, EIO);
            break;
        case Fault::MediumFullAtBlockStart:
            files.FullAfter(start);
            break;
        case Fault::MediumFullInBlock:
            files.FullAfter(start + 123);
            break;
        }
    };
    const RunRecord single = RunFile(folder, Direction::Encode, 1, inject);

    // One thread: the output and reports of the fault-free run, cut at block k.
    std::size_t kept = start + 123;
    // The starting values describe WriteFails, which is why its case below changes nothing: the
    // block has been shown, and 123 bytes of it reach the output before the error.
    Stop stop = Stop::AfterShowBlock;
    std::optional<FileOperation> failed = FileOperation::Write;
    int errorCode = EIO;
    switch (c.fault) {
    case Fault::ReadFails:
        // A block that could not be read is neither shown nor written, so the output ends with the
        // block before it.
        kept = start;
        stop = Stop::BeforeBlock;
        failed = FileOperation::Read;
        break;
    case Fault::WriteFails:
        break;
    case Fault::MediumFullAtBlockStart:
        // No byte of the block fits, and the run throws ENOSPC as a write error.
        kept = start;
        errorCode = ENOSPC;
        break;
    case Fault::MediumFullInBlock:
        // Part of the block fits, so the run returns Incomplete instead of throwing, and the
        // reports of this block are still given in full.
        stop = Stop::AfterBlock;
        failed = std::nullopt;
        errorCode = 0;
        break;
    }
    EXPECT_EQ(single.outcome,
              failed ? std::nullopt : std::optional<RunOutcome>(RunOutcome::Incomplete));
    EXPECT_EQ(single.failedOperation, failed);
    EXPECT_EQ(single.errorCode, errorCode);
    EXPECT_EQ(single.output, ByteString(faultFree.output.begin(), faultFree.output.begin() + kept));
    EXPECT_EQ(single.reports, ReportsUntil(faultFree.reports, stop, c.block));
    EXPECT_EQ(single.transfersAfterFault, 0);

    // The one-thread run has been checked against the expected cut by now, so it can serve as the
    // reference for the same fault.
    for (const unsigned threads : {2u, 3u, DefaultThreads}) {
        ExpectSameRun(RunFile(folder, Direction::Encode, threads, inject), single, threads);
    }
}

// Four faults at six blocks give 24 cases, the first and last block of the file included.
std::vector<FaultAt> EveryFaultAtBatchEdges() {
    std::vector<FaultAt> cases;
    for (const Fault fault : {Fault::ReadFails, Fault::WriteFails, Fault::MediumFullAtBlockStart,
                              Fault::MediumFullInBlock}) {
        for (const std::size_t block : {std::size_t{1}, std::size_t{2}, std::size_t{99},
                                        std::size_t{100}, std::size_t{201}, manyBlocks}) {
            cases.push_back({fault, block});
        }
    }
    return cases;
}

std::string FaultName(const ::testing::TestParamInfo<FaultAt>& info) {
    // Indexed by the value of Fault, so the order must match the enum and a new fault needs its
    // name here. MediumFullInBlock at block 99 becomes "medium_full_in_block_at_block_99".
    static const char* const names[] = {"read_fails", "write_fails", "medium_full_at_block_start",
                                        "medium_full_in_block"};
    return std::string(names[static_cast<int>(info.param.fault)]) + "_at_block_" +
           std::to_string(info.param.block);
}

INSTANTIATE_TEST_SUITE_P(BlockK, ThreadedFaults, ::testing::ValuesIn(EveryFaultAtBatchEdges()),
                         FaultName);

} // namespace
} // namespace kalvero
