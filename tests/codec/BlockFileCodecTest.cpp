#include "BlockFileCodec.h"

#include "CodecRun.h"
#include "ExpectedReports.h"
#include "FaultyFileSystem.h"
#include "RecordingObserver.h"
#include "ReferenceBlock.h"
#include "TestFiles.h"

#include <cerrno>
#include <chrono>
#include <fcntl.h>
#include <filesystem>
#include <fstream>
#include <functional>
#include <future>
#include <gtest/gtest.h>
#include <sys/socket.h>
#include <sys/stat.h>
#include <sys/un.h>
#include <thread>
#include <unistd.h>
#include <utility>

namespace kalvero {
namespace {

using testing::Call;
using testing::CodeFile;
using testing::ExpectedReports;
using testing::FaultyFileSystem;
using testing::PatternBytes;
using testing::ReadBytes;
using testing::RecordingObserver;
using testing::ReportsUntil;
using testing::ScratchFolder;
using testing::Stop;
using testing::WriteBytes;

constexpr std::size_t B = BlockSize;

// The coded file block by block, from the reference functions of the cipher engine.
ByteString ReferenceBlock(Direction direction, const ByteString& key, const ByteString& text) {
    return direction == Direction::Encode ? ReferenceEncode(text, key) : ReferenceDecode(text, key);
}

ByteString ReferenceCoding(Direction direction, const ByteString& password,
                           const ByteString& input) {
    ByteString result;
    // Blocks count from 1, and the number goes into the key. An input of 2 * B + 7 bytes becomes
    // blocks of B, B and 7 bytes under the keys of 1, 2 and 3; an empty input gives an empty
    // result.
    for (std::size_t start = 0, number = 1; start < input.size(); start += B, ++number) {
        const std::size_t n = std::min(B, input.size() - start);
        const ByteString out =
            ReferenceBlock(direction, BlockKey(password, static_cast<std::int64_t>(number)),
                           ByteString(input.begin() + start, input.begin() + start + n));
        result.insert(result.end(), out.begin(), out.end());
    }
    return result;
}

class BlockFileCodecTest : public ::testing::Test {
  protected:
    RunOutcome Code(Direction direction, const ByteString& password, const std::string& from,
                    const std::string& to) {
        RecordingObserver observer;
        BlockFileCodec codec;
        return CodeFile(codec, from, to, direction, password, observer);
    }

    ByteString Encoded(const ByteString& plain, const ByteString& password) {
        WriteBytes(plainPath, plain);
        // EXPECT and not ASSERT, which can be used only in functions returning void. Each call
        // overwrites both the plain and the coded file, so callers work with the bytes returned.
        EXPECT_EQ(Code(Direction::Encode, password, plainPath, codedPath), RunOutcome::Complete);
        return ReadBytes(codedPath);
    }

    // Must stay ahead of the paths: members are initialised in order of declaration, and both
    // paths are made from the folder.
    ScratchFolder folder;
    const std::string plainPath = folder.File("plain");
    const std::string codedPath = folder.File("coded");
    const ByteString password = ToByteString("geheim");
};

TEST_F(BlockFileCodecTest, DecodingTheCodedFileGivesThePlainFileAtEveryBlockEdge) {
    // The sizes lie on and beside the block edges: none, one byte, one short of a block, exactly
    // one, one over, and two blocks with a rest of seven bytes.
    for (const std::size_t size : {std::size_t{0}, std::size_t{1}, B - 1, B, B + 1, 2 * B + 7}) {
        const ByteString plain = PatternBytes(size, static_cast<std::uint32_t>(size));
        const ByteString coded = Encoded(plain, password);
        // Checked against the reference before decoding, since an error made alike in both
        // directions would cancel out in the round trip.
        EXPECT_EQ(coded, ReferenceCoding(Direction::Encode, password, plain)) << size;
        EXPECT_EQ(coded.size(), plain.size());
        const std::string back = folder.File("back");
        ASSERT_EQ(Code(Direction::Decode, password, codedPath, back), RunOutcome::Complete);
        EXPECT_EQ(ReadBytes(back), plain) << size;
    }
}

// A change of password gives what encoding the plain file under the new password gives, at
// every block edge, on one thread and on several, an empty password standing for the default.
TEST_F(BlockFileCodecTest, AChangeOfPasswordGivesTheFileCodedUnderTheNewOne) {
    const ByteString newPassword = ToByteString("neu");
    const struct {
        ByteString from;
        ByteString to;
    } passwords[] = {{password, newPassword}, {{}, newPassword}, {password, {}}};
    for (const auto& p : passwords) {
        // The largest size makes 71 blocks, enough to keep three threads supplied with several
        // blocks each.
        for (const std::size_t size :
             {std::size_t{0}, std::size_t{1}, B - 1, B, B + 1, 70 * B + 7}) {
            const ByteString plain = PatternBytes(size, static_cast<std::uint32_t>(size));
            // The reference takes a password literally, so the default has to be put in here for
            // an empty one. The codec gets the empty password itself and must resolve it.
            const ByteString expected =
                ReferenceCoding(Direction::Encode, p.to.empty() ? DefaultPassword() : p.to, plain);
            // The input is made by the reference and not by the codec, so the test rests on
            // ChangePassword alone.
            WriteBytes(codedPath,
                       ReferenceCoding(Direction::Encode,
                                       p.from.empty() ? DefaultPassword() : p.from, plain));
            for (const unsigned threads : {1u, 3u}) {
                const std::string changed = folder.File("changed");
                RecordingObserver observer;
                BlockFileCodec codec;
                codec.OpenInput(codedPath);
                codec.CreateOutput(changed);
                ASSERT_EQ(codec.ChangePassword(p.from, p.to, observer, threads),
                          RunOutcome::Complete);
                EXPECT_EQ(ReadBytes(changed), expected) << size << " on " << threads;
            }
        }
    }
}

TEST_F(BlockFileCodecTest, TheFirstBlockOfALongerFileCodesLikeThatBlockAlone) {
    const ByteString plain = PatternBytes(B + 1);
    const ByteString longer = Encoded(plain, password);
    // The second call overwrites the files of the first, but "longer" holds its own copy of the
    // bytes. The match shows that a block's result does not depend on what follows it.
    const ByteString alone = Encoded(ByteString(plain.begin(), plain.begin() + B), password);
    EXPECT_EQ(ByteString(longer.begin(), longer.begin() + B), alone);
}

TEST_F(BlockFileCodecTest, AnotherPasswordDecodesToOtherBytesOfTheSameLength) {
    const ByteString plain = PatternBytes(3 * B);
    WriteBytes(codedPath, Encoded(plain, password));
    const std::string back = folder.File("back");
    // A wrong password is not noticed by the codec: the run counts as complete and the output has
    // the right length, just with other bytes.
    ASSERT_EQ(Code(Direction::Decode, ToByteString("geheiM"), codedPath, back),
              RunOutcome::Complete);
    const ByteString wrong = ReadBytes(back);
    EXPECT_EQ(wrong.size(), plain.size());
    EXPECT_NE(wrong, plain);
}

TEST_F(BlockFileCodecTest, AnEmptyPasswordCodesLikeTheDefaultPasswordInBothDirections) {
    const ByteString plain = PatternBytes(B + 99);
    // With an empty default the comparison below would set the empty password against itself and
    // prove nothing.
    ASSERT_FALSE(DefaultPassword().empty());
    const ByteString withEmpty = Encoded(plain, {});
    EXPECT_EQ(withEmpty, Encoded(plain, DefaultPassword()));
    const std::string back = folder.File("back");
    // The comparison above has written the coded file anew, so the bytes made with the empty
    // password are put back before decoding them.
    WriteBytes(codedPath, withEmpty);
    ASSERT_EQ(Code(Direction::Decode, {}, codedPath, back), RunOutcome::Complete);
    EXPECT_EQ(ReadBytes(back), plain);
}

TEST(DefaultPassword, BuiltInValueIsLowerCaseA) {
    // The value is fixed when the program is built. A build with a different one skips the check
    // instead of failing it.
    if (std::string_view(KALVERO_DEFAULT_PASSWORD) != "a") {
        GTEST_SKIP() << "this build sets another default password";
    }
    EXPECT_EQ(DefaultPassword(), ToByteString("a"));
}

// Password P followed by 1 at block 2 against P at block 12, through whole files.
TEST_F(BlockFileCodecTest, BlockKeysDoNotMarkWherePasswordEnds) {
    const ByteString block = PatternBytes(B, 5);
    // The blocks in front differ between the two files (patterns 6 and 8) and so does their count,
    // 11 against 1. The shared last block still gets the key "P12" in both, so its coded bytes
    // must agree.
    ByteString twelve = PatternBytes(11 * B, 6);
    twelve.insert(twelve.end(), block.begin(), block.end());
    ByteString two = PatternBytes(B, 8);
    two.insert(two.end(), block.begin(), block.end());
    const ByteString a = Encoded(twelve, ToByteString("P"));
    const ByteString b = Encoded(two, ToByteString("P1"));
    EXPECT_EQ(ByteString(a.end() - B, a.end()), ByteString(b.end() - B, b.end()));
}

// A size with the name that becomes part of the test's name.
struct ReportCase {
    const char* name;
    std::size_t size;
};

// Combines each size with both directions and with one and four threads. The reports expected do
// not depend on the thread count.
class ReportSequence
    : public BlockFileCodecTest,
      public ::testing::WithParamInterface<std::tuple<ReportCase, Direction, unsigned>> {};

TEST_P(ReportSequence, FollowsTheBlocksAndEndsWithTheEmptyRead) {
    const auto [c, direction, threads] = GetParam();
    const ByteString input = PatternBytes(c.size, 3);
    WriteBytes(plainPath, input);
    RecordingObserver observer;
    BlockFileCodec codec;
    ASSERT_EQ(CodeFile(codec, plainPath, codedPath, direction, password, observer, threads),
              RunOutcome::Complete);

    EXPECT_EQ(observer.reports, ExpectedReports(direction, password, c.size));
    // The texts shown are the plain and the coded form of each block, in both directions.
    const ByteString output = ReadBytes(codedPath);
    const ByteString& plain = direction == Direction::Encode ? input : output;
    const ByteString& coded = direction == Direction::Encode ? output : input;
    ASSERT_EQ(observer.sourceTexts.size(), (c.size + B - 1) / B);
    for (std::size_t i = 0; i < observer.sourceTexts.size(); ++i) {
        const std::size_t start = i * B;
        const std::size_t end = std::min(start + B, c.size);
        EXPECT_EQ(observer.sourceTexts[i], ByteString(plain.begin() + start, plain.begin() + end));
        EXPECT_EQ(observer.codedTexts[i], ByteString(coded.begin() + start, coded.begin() + end));
    }
}

// Five sizes, two directions and two thread counts make 20 tests.
INSTANTIATE_TEST_SUITE_P(
    Sizes, ReportSequence,
    ::testing::Combine(::testing::Values(ReportCase{"one_byte", 1}, ReportCase{"one_block", B},
                                         ReportCase{"block_and_one", B + 1},
                                         ReportCase{"several_blocks", 4 * B + 17},
                                         ReportCase{"empty", 0}),
                       ::testing::Values(Direction::Encode, Direction::Decode),
                       ::testing::Values(1u, 4u)),
    [](const auto& info) {
        // Test names must be unique and made of letters, digits and underscores, as in
        // "one_byte_encode_threads_1".
        return std::string(std::get<0>(info.param).name) +
               (std::get<1>(info.param) == Direction::Encode ? "_encode" : "_decode") +
               "_threads_" + std::to_string(std::get<2>(info.param));
    });

TEST_F(BlockFileCodecTest, OneByteIsBlockOneAndHandsOverTheEventsTwice) {
    WriteBytes(plainPath, ToByteString("x"));
    RecordingObserver observer;
    BlockFileCodec codec;
    ASSERT_EQ(CodeFile(codec, plainPath, codedPath, Direction::Encode, password, observer),
              RunOutcome::Complete);
    EXPECT_EQ(std::count(observer.reports.begin(), observer.reports.end(), "events"), 2);
    EXPECT_EQ(ReadBytes(codedPath),
              ReferenceBlock(Direction::Encode, ToByteString("geheim1"), ToByteString("x")));
}

TEST_F(BlockFileCodecTest, EmptyInputGivesEmptyOutputAndFullProgress) {
    WriteBytes(plainPath, {});
    WriteBytes(codedPath, ToByteString("old content"));
    RecordingObserver observer;
    BlockFileCodec codec;
    ASSERT_EQ(CodeFile(codec, plainPath, codedPath, Direction::Encode, password, observer),
              RunOutcome::Complete);
    EXPECT_EQ(observer.reports, (std::vector<std::string>{"progress 100", "events"}));
    EXPECT_TRUE(ReadBytes(codedPath).empty());
}

// No more threads than the input has blocks, where its size tells; a stream, and a file that
// says 0 bytes (read to its end as one), gets all asked for.
TEST_F(BlockFileCodecTest, UsefulThreadsAreAtMostTheInputsBlocks) {
    const struct {
        std::int64_t size; // -1: a pipe
        unsigned asked;
        unsigned useful;
    } cases[] = {
        {0, 4, 4},
        {1, 4, 1},
        {std::int64_t{B} - 1, 4, 1},
        {2 * std::int64_t{B} + 1, 4, 3},
        {100 * std::int64_t{B}, 4, 4},
        {100 * std::int64_t{B}, 1, 1},
        {-1, 7, 7},
    };
    for (const auto& c : cases) {
        BlockFileCodec codec;
        if (c.size < 0) {
            int ends[2];
            ASSERT_EQ(::pipe(ends), 0);
            ::close(ends[1]);
            codec.AdoptInput(ends[0], "pipe");
        } else {
            WriteBytes(plainPath, {});
            ASSERT_EQ(::truncate(plainPath.c_str(), c.size), 0);
            codec.OpenInput(plainPath);
        }
        EXPECT_EQ(codec.UsefulThreads(c.asked), c.useful) << c.size << " bytes, " << c.asked;
        if (c.size > 0) {
            EXPECT_LE(codec.UsefulThreads(DefaultThreads), ThreadCount(DefaultThreads));
        }
        codec.CloseFiles();
    }
}

TEST(ProgressPercent, IsTheIntegerPartWithoutOverflowForHugeFiles) {
    // The 64-bit type matters for the products below: 4 * GiB does not fit a 32-bit int.
    constexpr std::int64_t GiB = std::int64_t{1} << 30;
    // Percentages are cut and not rounded: one byte short of 4 GiB is still 99, and 21474836 of
    // 2147483648 is just under one percent and gives 0. For totals near INT64_MAX a plain total *
    // 100 would overflow. INT64_MAX is odd, so its integer half lies just below 50 percent.
    const struct {
        std::int64_t total, size;
        int percent;
    } cases[] = {
        {0, 0, 100}, // an empty file is read in full at once
        {0, 10, 0},
        {5, 10, 50},
        {9, 10, 90},
        {10, 10, 100},
        {11, 10, 100}, // a file that grew while it was read
        {2 * GiB, 4 * GiB, 50},
        {4 * GiB - 1, 4 * GiB, 99},
        {3 * GiB, 3 * GiB, 100},
        {21474836, 2147483648, 0},
        {1073741824, 2147483648, 50},
        {INT64_MAX / 2, INT64_MAX, 49},
        {INT64_MAX - 1, INT64_MAX, 99},
        {5, -1, 0}, // size unknown
    };
    for (const auto& c : cases) {
        EXPECT_EQ(ProgressPercent(c.total, c.size), c.percent) << c.total << " of " << c.size;
    }
}

TEST_F(BlockFileCodecTest, SizesBeyondTwoGibibytesAreKeptWhole) {
    // This is 3221225477, above the signed 32-bit maximum of 2147483647; a size squeezed into such
    // a type would not come back unchanged.
    constexpr std::int64_t size = (std::int64_t{3} << 30) + 5;
    WriteBytes(plainPath, {});
    ASSERT_EQ(::truncate(plainPath.c_str(), size), 0); // sparse: no disk space taken
    BlockFileCodec codec;
    codec.OpenInput(plainPath);
    EXPECT_EQ(codec.FileSize(), size);
    // Files can be closed without a run having taken place.
    codec.CloseFiles();
}

TEST_F(BlockFileCodecTest, TheInputIsOpenedForReadingOnly) {
    WriteBytes(plainPath, PatternBytes(10));
    FaultyFileSystem files;
    BlockFileCodec codec(files);
    codec.OpenInput(plainPath);
    ASSERT_EQ(files.OpenFlags().size(), 1u);
    // The mask leaves the access mode and ignores other flags the codec may open with.
    EXPECT_EQ(files.OpenFlags()[0] & O_ACCMODE, O_RDONLY);
    codec.CloseFiles();
}

TEST_F(BlockFileCodecTest, AReadOnlyInputCodes) {
    // Root can write to the file in spite of mode 0444, so the test would show nothing there.
    if (::geteuid() == 0) {
        GTEST_SKIP() << "permission bits do not bind root";
    }
    const ByteString plain = PatternBytes(B + 3);
    WriteBytes(plainPath, plain);
    ASSERT_EQ(::chmod(plainPath.c_str(), 0444), 0);
    ASSERT_EQ(Code(Direction::Encode, password, plainPath, codedPath), RunOutcome::Complete);
    EXPECT_EQ(ReadBytes(codedPath), ReferenceCoding(Direction::Encode, password, plain));
}

TEST_F(BlockFileCodecTest, APipeOfUnknownSizeShowsZeroUntilItsEnd) {
    const ByteString plain = PatternBytes(2 * B + 1);
    int ends[2];
    ASSERT_EQ(::pipe(ends), 0);
    // Everything is written before anyone reads, so the data has to fit the pipe's buffer;
    // otherwise this call would block for good. Closing the write end afterwards lets the run find
    // the end of the input.
    ASSERT_EQ(::write(ends[1], plain.data(), plain.size()), static_cast<ssize_t>(plain.size()));
    ::close(ends[1]);
    RecordingObserver observer;
    BlockFileCodec codec;
    // The codec takes the descriptor over, and the test does not close ends[0] itself.
    codec.AdoptInput(ends[0], "pipe");
    EXPECT_EQ(codec.FileSize(), -1);
    codec.CreateOutput(codedPath);
    ASSERT_EQ(codec.RunBlocks(Direction::Encode, password, observer), RunOutcome::Complete);
    std::vector<std::string> progress;
    std::copy_if(observer.reports.begin(), observer.reports.end(), std::back_inserter(progress),
                 [](const std::string& r) { return r.starts_with("progress"); });
    // Three blocks (B, B and 1 byte) report 0 each, as no share can be computed without a size.
    // 100 comes once the end has been found.
    EXPECT_EQ(progress,
              (std::vector<std::string>{"progress 0", "progress 0", "progress 0", "progress 100"}));
    EXPECT_EQ(ReadBytes(codedPath), ReferenceCoding(Direction::Encode, password, plain));
}

// A stream's whole blocks are coded and written while its writer still holds the rest back.
TEST_F(BlockFileCodecTest, AStreamsBlocksGoOutAsTheyComeIn) {
    const ByteString plain = PatternBytes(3 * B + 7, 13);
    for (const unsigned threads : {1u, 4u}) {
        int ends[2];
        ASSERT_EQ(::pipe(ends), 0);
        std::promise<void> firstBlockShown;
        // Becomes the answer to whether block 1 was shown while the rest was still held back. The
        // writer sets it and the test reads it after join, so the two threads do not meet on it.
        bool heldBack = true;
        std::thread writer([&] {
            const auto put = [&](std::size_t from, std::size_t to) {
                ASSERT_EQ(::write(ends[1], plain.data() + from, to - from),
                          static_cast<ssize_t>(to - from));
            };
            // One whole block and ten bytes of the next: the codec can finish block 1 but has to
            // wait for block 2.
            put(0, B + 10);
            // The time limit keeps a failure from hanging: if the codec waited for more input
            // first, this gives false after ten seconds, the rest is sent all the same and the run
            // can end.
            heldBack = firstBlockShown.get_future().wait_for(std::chrono::seconds(10)) ==
                       std::future_status::ready;
            put(B + 10, plain.size());
            ::close(ends[1]);
        });
        struct FirstBlock : RecordingObserver {
            std::promise<void>* shown = nullptr;
            void ProcessEvents() override {
                // The pointer is cleared after first use, because setting the value of a promise
                // twice throws.
                if (shown != nullptr) {
                    shown->set_value();
                    shown = nullptr;
                }
            }
        } observer;
        observer.shown = &firstBlockShown;
        BlockFileCodec codec;
        codec.AdoptInput(ends[0], "pipe");
        codec.CreateOutput(codedPath);
        EXPECT_EQ(codec.RunBlocks(Direction::Encode, password, observer, threads),
                  RunOutcome::Complete);
        // The join comes before the check, as it makes the writer's assignment visible here.
        writer.join();
        EXPECT_TRUE(heldBack) << threads << ": block 1 waited for the rest of the stream";
        EXPECT_EQ(ReadBytes(codedPath), ReferenceCoding(Direction::Encode, password, plain));
    }
}

TEST_F(BlockFileCodecTest, AnExistingOutputIsEmptiedFirst) {
    // The old file is far longer than the 100 bytes to come, so a tail left standing would show in
    // the comparison.
    WriteBytes(codedPath, PatternBytes(5 * B, 9));
    const ByteString plain = PatternBytes(100);
    EXPECT_EQ(Encoded(plain, password), ReferenceCoding(Direction::Encode, password, plain));
}

// ---- Failures of the file layer at every point of a small run -------------------------------

enum class Stage { OpenInput, CreateOutput, RunBlocks };

// One injected fault and everything expected to follow from it. The same cases run through the
// shared steps of FileFaults for both kinds of output.
struct FaultCase {
    const char* name;
    // Receives errorCode as an argument, so that a case states its number once, for the injection
    // and for the check.
    std::function<void(FaultyFileSystem&, int errorCode)> inject;
    int errorCode;
    FileOperation operation;
    bool onInput; // the error names the input, else the output
    Stage stage;
    std::size_t block;        // the block the run stops at, from 1; 0 when it stops at none
    std::ptrdiff_t bytesKept; // the output's length after the failure; -1: no output file
};

// GoogleTest finds this function through the parameter's namespace and prints the name in its
// messages, where it would otherwise show the object's bytes.
void PrintTo(const FaultCase& c, std::ostream* out) {
    *out << c.name;
}

// Tells where the reports break off. A failed read stops the run before the block is announced, a
// failed write after it has been shown: "write_in_block_2" ends after block 2 is shown,
// "read_in_block_3" before anything of block 3. Faults on closing, syncing and renaming carry
// block 0, as all blocks are through by then.
Stop StopOf(const FaultCase& c) {
    if (c.block == 0) {
        return Stop::AfterAll;
    }
    return c.operation == FileOperation::Read ? Stop::BeforeBlock : Stop::AfterShowBlock;
}

constexpr std::size_t smallRun = 2 * B + 100; // three blocks, the last of 100 bytes

// Runs one fault case on a given number of threads. RunUntilFault sets the fault and provokes it,
// CheckError compares the error, the input and the reports. What remains of the output is left to
// the derived tests, as it depends on the kind of output.
class FileFaults : public ::testing::TestWithParam<std::tuple<FaultCase, unsigned>> {
  protected:
    // Runs until the fault; gives the error, checks that nothing stays open.
    FileError RunUntilFault(bool direct) {
        const auto& [c, threads] = GetParam();
        // The fault has to be set before the first open, because faults are placed by the number
        // of the call or by a byte offset counted from the start.
        c.inject(files, c.errorCode);
        BlockFileCodec codec(files);
        try {
            codec.OpenInput(plainPath);
            // Reached only if opening went through, which a case that expects its fault there must
            // not allow.
            EXPECT_NE(c.stage, Stage::OpenInput);
            try {
                if (direct) {
                    testing::AdoptFileAsOutput(codec, files, codedPath);
                } else {
                    codec.CreateOutput(codedPath);
                }
            } catch (const FileError&) {
                // A failed CreateOutput leaves closing to the caller. After CloseFiles the error
                // is thrown on, and the outer handler finds no descriptor open.
                EXPECT_EQ(files.OpenDescriptors(), 1u); // the input stays open
                codec.CloseFiles();
                throw;
            }
            EXPECT_NE(c.stage, Stage::CreateOutput);
            (void)codec.RunBlocks(Direction::Encode, password, observer, threads);
        } catch (const FileError& error) {
            // Nobody calls CloseFiles when OpenInput or RunBlocks fails; they have to leave no
            // descriptor open by themselves.
            EXPECT_EQ(files.OpenDescriptors(), 0u);
            return error;
        }
        ADD_FAILURE() << "no file error";
        // The function has to return something. This error carries an empty path, so CheckError
        // fails on it too.
        return FileError(FileOperation::Open, "", 0);
    }

    void CheckError(const FileError& error) {
        const FaultCase& c = std::get<0>(GetParam());
        EXPECT_EQ(error.Operation(), c.operation);
        EXPECT_EQ(error.Path(), c.onInput ? plainPath : codedPath);
        EXPECT_EQ(error.ErrorCode(), c.errorCode);
        EXPECT_EQ(ReadBytes(plainPath), plain);
        // Neither reads nor writes may follow the fault. This matters with several threads, where
        // blocks beyond the failed one could still be on their way.
        EXPECT_EQ(files.TransfersAfterFault(), 0);
        if (c.stage == Stage::RunBlocks) {
            // The expected list is that of a full run, cut off where the fault strikes. It is the
            // same for one thread and for three, so work done ahead must not show in the reports.
            EXPECT_EQ(observer.reports,
                      ReportsUntil(ExpectedReports(Direction::Encode, password, smallRun),
                                   StopOf(c), c.block));
        } else {
            EXPECT_TRUE(observer.reports.empty());
        }
    }

    // Folder first, since the paths after it are built from it.
    ScratchFolder folder;
    const std::string plainPath = folder.File("plain");
    const std::string codedPath = folder.File("coded");
    const ByteString password = ToByteString("geheim");
    const ByteString plain = PatternBytes(smallRun, 4);
    FaultyFileSystem files;
    RecordingObserver observer;
};

// Builds names such as "write_in_block_2_threads_3".
std::string FaultCaseName(const ::testing::TestParamInfo<std::tuple<FaultCase, unsigned>>& info) {
    return std::string(std::get<0>(info.param).name) + "_threads_" +
           std::to_string(std::get<1>(info.param));
}

// Runs with an adopted output that is written in place, so whatever was written before the failure
// stays in the file.
class DirectOutputFaults : public FileFaults {};

TEST_P(DirectOutputFaults, EndTheRunKeepWhatWasWrittenAndReadNoFurther) {
    const FaultCase& c = std::get<0>(GetParam());
    WriteBytes(plainPath, plain);
    const FileError error = RunUntilFault(true);
    CheckError(error);
    // When opening the input fails, the output has not been touched yet and must not exist.
    if (c.bytesKept < 0) {
        EXPECT_FALSE(std::filesystem::exists(codedPath));
        return;
    }
    const ByteString full = ReferenceCoding(Direction::Encode, password, plain);
    // What stays must be an exact beginning of the full result, without gaps. For
    // "write_in_block_2" these are B + 5 bytes: block 1 and the five bytes taken before the fault.
    EXPECT_EQ(ReadBytes(codedPath), ByteString(full.begin(), full.begin() + c.bytesKept));
}

// FailAt counts calls of one kind, FailReadAt and FailWriteAt name a byte offset. A read fault at
// 2 * B + 50 lies in block 3, so two whole blocks are kept. The first close is the input's and the
// second the output's; both come after the last write, so all of smallRun is kept. Fourteen cases
// on one and on three threads make 28 tests.
INSTANTIATE_TEST_SUITE_P(
    EveryOperation, DirectOutputFaults,
    ::testing::Combine(
        ::testing::Values(
            FaultCase{"open_input", [](auto& f, int e) { f.FailAt(Call::Open, 1, e); }, EACCES,
                      FileOperation::Open, true, Stage::OpenInput, 0, -1},
            FaultCase{"size_input", [](auto& f, int e) { f.FailAt(Call::StatusOfOpen, 1, e); }, EIO,
                      FileOperation::Size, true, Stage::OpenInput, 0, -1},
            FaultCase{"first_read_call", [](auto& f, int e) { f.FailAt(Call::Read, 1, e); }, EIO,
                      FileOperation::Read, true, Stage::RunBlocks, 1, 0},
            FaultCase{"read_in_block_1", [](auto& f, int e) { f.FailReadAt(17, e); }, EIO,
                      FileOperation::Read, true, Stage::RunBlocks, 1, 0},
            FaultCase{"read_at_start_of_block_2", [](auto& f, int e) { f.FailReadAt(B, e); }, EIO,
                      FileOperation::Read, true, Stage::RunBlocks, 2, B},
            FaultCase{"read_in_block_3", [](auto& f, int e) { f.FailReadAt(2 * B + 50, e); }, EIO,
                      FileOperation::Read, true, Stage::RunBlocks, 3, 2 * B},
            // The read that would find the end of the input belongs to the short last block.
            FaultCase{"read_at_end", [](auto& f, int e) { f.FailReadAt(smallRun, e); }, EIO,
                      FileOperation::Read, true, Stage::RunBlocks, 3, 2 * B},
            FaultCase{"first_write_call", [](auto& f, int e) { f.FailAt(Call::Write, 1, e); }, EIO,
                      FileOperation::Write, false, Stage::RunBlocks, 1, 0},
            FaultCase{"write_in_block_1", [](auto& f, int e) { f.FailWriteAt(5, e); }, EIO,
                      FileOperation::Write, false, Stage::RunBlocks, 1, 5},
            FaultCase{"write_at_start_of_block_2", [](auto& f, int e) { f.FailWriteAt(B, e); },
                      ENOSPC, FileOperation::Write, false, Stage::RunBlocks, 2, B},
            FaultCase{"write_in_block_2", [](auto& f, int e) { f.FailWriteAt(B + 5, e); }, EIO,
                      FileOperation::Write, false, Stage::RunBlocks, 2, B + 5},
            FaultCase{"write_at_start_of_block_3", [](auto& f, int e) { f.FailWriteAt(2 * B, e); },
                      EDQUOT, FileOperation::Write, false, Stage::RunBlocks, 3, 2 * B},
            FaultCase{"close_input", [](auto& f, int e) { f.FailAt(Call::Close, 1, e); }, EIO,
                      FileOperation::Close, true, Stage::RunBlocks, 0, smallRun},
            FaultCase{"close_output", [](auto& f, int e) { f.FailAt(Call::Close, 2, e); }, EIO,
                      FileOperation::Close, false, Stage::RunBlocks, 0, smallRun}),
        ::testing::Values(1u, 3u)),
    FaultCaseName);

// With an output that is replaced at the end, every failure leaves the old file as it was.
class ReplacedOutputFaults : public FileFaults {};

TEST_P(ReplacedOutputFaults, LeaveTheOldOutputAndNoTemporaryFile) {
    WriteBytes(plainPath, plain);
    // Differs from anything the run could write, so an output replaced or overwritten in part
    // would be noticed.
    const ByteString old = ToByteString("the old output");
    WriteBytes(codedPath, old);
    // Gives the old output permissions of its own, which the file written in its stead has to take
    // over; one of the cases makes that step fail.
    ASSERT_EQ(::chmod(codedPath.c_str(), 0640), 0);
    const FileError error = RunUntilFault(false);
    CheckError(error);
    EXPECT_EQ(ReadBytes(codedPath), old);
    // The whole folder is listed, so a temporary file left behind under any name would show.
    EXPECT_EQ(folder.Entries(), (std::vector<std::string>{"coded", "plain"}));
}

// The input is the first file opened, so the second open creates the temporary file; in the same
// way the second close is the temporary file's. The bytesKept column is not looked at by this
// suite, as the old content must survive in every case. Eight cases on two thread counts make 16
// tests.
INSTANTIATE_TEST_SUITE_P(
    EveryOperation, ReplacedOutputFaults,
    ::testing::Combine(
        ::testing::Values(
            FaultCase{"create_temporary", [](auto& f, int e) { f.FailAt(Call::Open, 2, e); },
                      EACCES, FileOperation::Create, false, Stage::CreateOutput, 0, 0},
            FaultCase{"keep_permissions", [](auto& f, int e) { f.FailAt(Call::ChangeMode, 1, e); },
                      EPERM, FileOperation::Permissions, false, Stage::CreateOutput, 0, 0},
            FaultCase{"read_in_block_2", [](auto& f, int e) { f.FailReadAt(B + 5, e); }, EIO,
                      FileOperation::Read, true, Stage::RunBlocks, 2, 0},
            FaultCase{"write_in_block_3", [](auto& f, int e) { f.FailWriteAt(2 * B + 5, e); }, EIO,
                      FileOperation::Write, false, Stage::RunBlocks, 3, 0},
            FaultCase{"close_input", [](auto& f, int e) { f.FailAt(Call::Close, 1, e); }, EIO,
                      FileOperation::Close, true, Stage::RunBlocks, 0, 0},
            FaultCase{"sync", [](auto& f, int e) { f.FailAt(Call::Sync, 1, e); }, EIO,
                      FileOperation::Sync, false, Stage::RunBlocks, 0, 0},
            FaultCase{"close_temporary", [](auto& f, int e) { f.FailAt(Call::Close, 2, e); },
                      ENOSPC, FileOperation::Close, false, Stage::RunBlocks, 0, 0},
            FaultCase{"rename", [](auto& f, int e) { f.FailAt(Call::Rename, 1, e); }, EXDEV,
                      FileOperation::Rename, false, Stage::RunBlocks, 0, 0}),
        ::testing::Values(1u, 3u)),
    FaultCaseName);

TEST_F(BlockFileCodecTest, AFailedReplacementOfANewNameLeavesNoFile) {
    WriteBytes(plainPath, PatternBytes(smallRun));
    FaultyFileSystem files;
    files.FailReadAt(B + 5, EIO);
    RecordingObserver observer;
    BlockFileCodec codec(files);
    EXPECT_THROW((void)CodeFile(codec, plainPath, codedPath, Direction::Encode, password, observer),
                 FileError);
    EXPECT_EQ(folder.Entries(), (std::vector<std::string>{"plain"}));
}

// An observer that fails (a front end's interruption) cleans up like a file error, also while
// worker threads still have blocks in hand.
TEST_F(BlockFileCodecTest, AnObserverExceptionClosesFilesAndDropsTheReplacement) {
    struct Interrupting : RecordingObserver {
        void ProcessEvents() override { throw std::runtime_error("interrupted"); }
    };
    WriteBytes(plainPath, PatternBytes(smallRun));
    for (const unsigned threads : {1u, 4u}) {
        WriteBytes(codedPath, ToByteString("old"));
        Interrupting observer;
        FaultyFileSystem files;
        BlockFileCodec codec(files);
        EXPECT_THROW((void)CodeFile(codec, plainPath, codedPath, Direction::Encode, password,
                                    observer, threads),
                     std::runtime_error);
        EXPECT_EQ(files.OpenDescriptors(), 0u);
        EXPECT_EQ(ReadBytes(codedPath), ToByteString("old"));
        EXPECT_EQ(folder.Entries(), (std::vector<std::string>{"coded", "plain"}));
    }
}

TEST_F(BlockFileCodecTest, ClosingBeforeTheRunDropsTheReplacement) {
    WriteBytes(plainPath, PatternBytes(10));
    WriteBytes(codedPath, ToByteString("old"));
    BlockFileCodec codec;
    codec.OpenInput(plainPath);
    codec.CreateOutput(codedPath);
    // Closing without a run counts as giving up: the new file is dropped and does not take the
    // place of the old one.
    codec.CloseFiles();
    EXPECT_EQ(ReadBytes(codedPath), ToByteString("old"));
    EXPECT_EQ(folder.Entries(), (std::vector<std::string>{"coded", "plain"}));
}

// A file layer that knows single buffers only and moves few bytes per call, as a pipe or a slow
// device may: blocks are still gathered whole and written whole.
class PieceByPieceFileSystem final : public PosixFileSystem {
  public:
    ssize_t ReadVector(int descriptor, const iovec* pieces, int count) override {
        // Hands on a single shortened piece and returns what the system call moved. The caller
        // sees a short count and has to ask again for the rest, at offsets that need not match its
        // own buffers.
        const iovec first = FirstPiece(pieces, count, 3000);
        return PosixFileSystem::ReadVector(descriptor, &first, 1);
    }
    ssize_t WriteVector(int descriptor, const iovec* pieces, int count) override {
        // Another limit than for reading, so the steps of the two sides differ.
        const iovec first = FirstPiece(pieces, count, 4000);
        return PosixFileSystem::WriteVector(descriptor, &first, 1);
    }

  private:
    // At most `most` bytes of the first piece that is not empty: a valid short transfer.
    static iovec FirstPiece(const iovec* pieces, int count, std::size_t most) {
        // Empty pieces are skipped, because a read into an empty buffer returns 0, which the
        // caller would take for the end of the input.
        for (int i = 0; i < count; ++i) {
            if (pieces[i].iov_len > 0) {
                return {pieces[i].iov_base, std::min(pieces[i].iov_len, most)};
            }
        }
        // With nothing to move at all, a transfer of length zero is correct.
        return {nullptr, 0};
    }
};

TEST_F(BlockFileCodecTest, AFileLayerOfSmallSingleTransfersCodesAlike) {
    const ByteString plain = PatternBytes(3 * B + 5, 12);
    WriteBytes(plainPath, plain);
    for (const unsigned threads : {1u, 4u}) {
        PieceByPieceFileSystem files;
        RecordingObserver observer;
        BlockFileCodec codec(files);
        ASSERT_EQ(
            CodeFile(codec, plainPath, codedPath, Direction::Encode, password, observer, threads),
            RunOutcome::Complete);
        EXPECT_EQ(ReadBytes(codedPath), ReferenceCoding(Direction::Encode, password, plain));
        EXPECT_EQ(observer.reports, ExpectedReports(Direction::Encode, password, plain.size()));
    }
}

// ---- A write that takes fewer bytes than it was given ---------------------------------------

TEST_F(BlockFileCodecTest, AShortWriteEndsTheRunAsIncomplete) {
    const ByteString plain = PatternBytes(smallRun);
    WriteBytes(plainPath, plain);
    FaultyFileSystem files;
    // The medium takes B + 50 bytes: block 1 whole and 50 bytes of block 2. A write that took part
    // of its data gives the outcome Incomplete and no exception.
    files.FullAfter(B + 50);
    RecordingObserver observer;
    BlockFileCodec codec(files);
    codec.OpenInput(plainPath);
    testing::AdoptFileAsOutput(codec, files, codedPath);
    EXPECT_EQ(codec.RunBlocks(Direction::Encode, password, observer), RunOutcome::Incomplete);
    EXPECT_EQ(files.TransfersAfterFault(), 0); // nothing read or written after the short block
    EXPECT_EQ(files.OpenDescriptors(), 0u);
    // The reports include all of block 2, further than after a failed write, which stops once the
    // block is shown.
    EXPECT_EQ(observer.reports, ReportsUntil(ExpectedReports(Direction::Encode, password, smallRun),
                                             Stop::AfterBlock, 2));
    const ByteString full = ReferenceCoding(Direction::Encode, password, plain);
    EXPECT_EQ(ReadBytes(codedPath), ByteString(full.begin(), full.begin() + B + 50));
}

TEST_F(BlockFileCodecTest, AShortWriteToAReplacedOutputLeavesTheOldOne) {
    WriteBytes(plainPath, PatternBytes(smallRun));
    WriteBytes(codedPath, ToByteString("old"));
    FaultyFileSystem files;
    files.FullAfter(B + 50);
    RecordingObserver observer;
    BlockFileCodec codec(files);
    EXPECT_EQ(CodeFile(codec, plainPath, codedPath, Direction::Encode, password, observer),
              RunOutcome::Incomplete);
    EXPECT_EQ(files.OpenDescriptors(), 0u);
    EXPECT_EQ(ReadBytes(codedPath), ToByteString("old"));
    EXPECT_EQ(folder.Entries(), (std::vector<std::string>{"coded", "plain"}));
}

// A write that can take nothing at all reports why, as a file error.
TEST_F(BlockFileCodecTest, AFullMediumAtABlockEdgeIsAFileError) {
    WriteBytes(plainPath, PatternBytes(smallRun));
    FaultyFileSystem files;
    // Full exactly at the end of block 1, so the first write for block 2 takes no byte. One byte
    // more of room would make the outcome Incomplete instead.
    files.FullAfter(B);
    RecordingObserver observer;
    BlockFileCodec codec(files);
    codec.OpenInput(plainPath);
    testing::AdoptFileAsOutput(codec, files, codedPath);
    try {
        (void)codec.RunBlocks(Direction::Encode, password, observer);
        ADD_FAILURE() << "no file error";
    } catch (const FileError& error) {
        EXPECT_EQ(error.Operation(), FileOperation::Write);
        // The reason is the one the file layer gave for the write.
        EXPECT_EQ(error.ErrorCode(), ENOSPC);
    }
    EXPECT_EQ(files.OpenDescriptors(), 0u);
    EXPECT_EQ(ReadBytes(codedPath).size(), B);
}

// ---- The output is the input itself --------------------------------------------------------

struct SameFileCase {
    // Becomes the test's name.
    const char* name;
    // Makes the output's name for the input at `plain` in `folder`.
    std::function<std::string(const ScratchFolder& folder, const std::string& plain)> outputName;
    bool inputNameGetsResult; // false: a hard link, whose other name keeps the old content
};

// Provides one input file; each case then makes another way to name that same file as the output.
class SameFile : public ::testing::TestWithParam<SameFileCase> {
  protected:
    ScratchFolder folder;
    const std::string plainPath = folder.File("plain");
    const ByteString password = ToByteString("geheim");
    const ByteString plain = PatternBytes(smallRun, 11);
};

TEST_P(SameFile, IsCodedIntoANewFileThatReplacesIt) {
    const SameFileCase& c = GetParam();
    WriteBytes(plainPath, plain);
    ASSERT_EQ(::chmod(plainPath.c_str(), 0640), 0);
    const std::string output = c.outputName(folder, plainPath);
    const auto entriesBefore = folder.Entries();
    const bool outputIsLink = std::filesystem::is_symlink(output);

    RecordingObserver observer;
    BlockFileCodec codec;
    ASSERT_EQ(CodeFile(codec, plainPath, output, Direction::Encode, password, observer),
              RunOutcome::Complete);

    const ByteString coded = ReferenceCoding(Direction::Encode, password, plain);
    EXPECT_EQ(ReadBytes(output), coded);
    EXPECT_EQ(ReadBytes(plainPath), c.inputNameGetsResult ? coded : plain);
    EXPECT_EQ(std::filesystem::is_symlink(output), outputIsLink);
    struct stat status {};
    ASSERT_EQ(::stat(output.c_str(), &status), 0);
    EXPECT_EQ(status.st_mode & 07777, 0640u);
    EXPECT_EQ(folder.Entries(), entriesBefore);
}

TEST_P(SameFile, KeepsTheInputWhenTheRunFails) {
    const SameFileCase& c = GetParam();
    WriteBytes(plainPath, plain);
    const std::string output = c.outputName(folder, plainPath);
    const auto entriesBefore = folder.Entries();
    FaultyFileSystem files;
    files.FailWriteAt(B + 1, EIO);
    RecordingObserver observer;
    BlockFileCodec codec(files);
    EXPECT_THROW((void)CodeFile(codec, plainPath, output, Direction::Encode, password, observer),
                 FileError);
    EXPECT_EQ(ReadBytes(plainPath), plain);
    EXPECT_EQ(ReadBytes(output), plain);
    EXPECT_EQ(folder.Entries(), entriesBefore);
}

// Five ways to name the file, each used in a run that succeeds and in one that fails.
INSTANTIATE_TEST_SUITE_P(
    Spellings, SameFile,
    ::testing::Values(
        SameFileCase{"same_path", [](const ScratchFolder&, const std::string& p) { return p; },
                     true},
        SameFileCase{"dot_spelling",
                     [](const ScratchFolder& f, const std::string&) {
                         // Joining paths does not normalise them, so the "." stays in the string
                         // and the name differs from the input's as text while meaning the same
                         // file.
                         return (f.Path() / "." / "plain").string();
                     },
                     true},
        SameFileCase{"parent_spelling",
                     [](const ScratchFolder& f, const std::string&) {
                         // Leads out of the folder and back in by its own name.
                         return (f.Path() / ".." / f.Path().filename() / "plain").string();
                     },
                     true},
        SameFileCase{"symbolic_link",
                     [](const ScratchFolder& f, const std::string& p) {
                         const std::string link = f.File("link");
                         std::filesystem::create_symlink(p, link);
                         return link;
                     },
                     true},
        SameFileCase{"hard_link",
                     [](const ScratchFolder& f, const std::string& p) {
                         const std::string link = f.File("hard");
                         std::filesystem::create_hard_link(p, link);
                         return link;
                     },
                     false}),
    [](const auto& info) { return std::string(info.param.name); });

// ---- An input that changes while it is read ------------------------------------------------

struct InputChange {
    // Goes into the test's name.
    const char* name;
    std::function<void(const std::string& path)> make;
};

struct ChangeCase {
    InputChange change;
    bool direct; // else replaced at the end
    unsigned threads;
};

// Changes the input at the first pass of event handling, after the first block is written and
// while later ones are read ahead.
class ChangingObserver final : public RecordingObserver {
  public:
    ChangingObserver(std::string path, std::function<void(const std::string&)> change)
        : path_(std::move(path)), change_(std::move(change)) {}
    void ProcessEvents() override {
        // The change is made once: exchange empties the member before the call, and later passes
        // find nothing to do.
        if (change_) {
            std::exchange(change_, {})(path_);
        }
    }

  private:
    std::string path_;
    std::function<void(const std::string&)> change_;
};

// One run per kind of change, kind of output and thread count, with the input and the output in a
// folder of their own.
class ChangedInput : public ::testing::TestWithParam<ChangeCase> {
  protected:
    ScratchFolder folder;
    const std::string inputPath = folder.File("input");
    const std::string outputPath = folder.File("output");
};

TEST_P(ChangedInput, FailsTheRunBeforeTheOutputIsKept) {
    const ChangeCase& c = GetParam();
    WriteBytes(inputPath, PatternBytes(250 * B + 17, 3)); // more than one batch ahead
    // File times are coarse: from an hour ago, a change made now shows.
    std::filesystem::last_write_time(inputPath, std::filesystem::file_time_type::clock::now() -
                                                    std::chrono::hours(1));
    const ByteString old = ToByteString("old output");
    WriteBytes(outputPath, old);
    const auto entriesBefore = folder.Entries();

    ChangingObserver observer(inputPath, c.change.make);
    PosixFileSystem files;
    BlockFileCodec codec(files);
    codec.OpenInput(inputPath);
    // Records each report about the temporary file: its name while it exists, and an empty
    // optional once it is gone.
    std::vector<std::optional<TemporaryName>> hiddenNames;
    if (c.direct) {
        // In place of a temporary file the output itself is written here, so the list of hidden
        // names stays empty.
        testing::AdoptFileAsOutput(codec, files, outputPath);
    } else {
        OutputRules rules;
        rules.hiddenName = [&](const std::optional<TemporaryName>& name) {
            hiddenNames.push_back(name);
        };
        codec.CreateOutput(outputPath, rules);
    }
    try {
        (void)codec.RunBlocks(Direction::Encode, ToByteString("geheim"), observer, c.threads);
        ADD_FAILURE() << "the changed input passed unnoticed";
    } catch (const FileError& error) {
        // The change must come out as an error of its own kind that names the input, even where
        // the shorter file could have passed for a normal end.
        EXPECT_EQ(error.Operation(), FileOperation::Changed) << error.what();
        EXPECT_EQ(error.Path(), inputPath);
        EXPECT_NE(std::string(error.what())
                      .find("„" + inputPath +
                            "“ wurde während des Lesens "
                            "verändert"),
                  std::string::npos)
            << error.what();
    }
    // Either no temporary file was reported, or the last report withdrew it.
    EXPECT_TRUE(hiddenNames.empty() || !hiddenNames.back()); // no hidden name is left
    EXPECT_EQ(folder.Entries(), entriesBefore);
    if (!c.direct) {
        EXPECT_EQ(ReadBytes(outputPath), old);
    } else {
        // The change is made after block 1 was written, so at least B bytes must be there.
        EXPECT_GE(ReadBytes(outputPath).size(), B); // what was written stays
    }
}

// Crosses six changes with two kinds of output and two thread counts, 24 cases in all.
std::vector<ChangeCase> ChangeCases() {
    const auto resize = [](std::uintmax_t length) {
        // The length is captured by value, as the inner function is called long after the outer
        // one has returned.
        return [length](const std::string& path) { std::filesystem::resize_file(path, length); };
    };
    const std::vector<InputChange> changes = {
        {"cut_to_one_block", resize(B)},
        {"cut_ahead_of_the_reader", resize(200 * B)},
        {"emptied", resize(0)},
        {"grown",
         [](const std::string& path) {
             // Appending leaves the bytes already there alone, so the larger size and the file's
             // times are what give this change away.
             std::ofstream(path, std::ios::app | std::ios::binary) << "more";
         }},
        {"rewritten_in_place",
         [](const std::string& path) {
             // Opened for reading and writing at once, which neither empties the file nor changes
             // its length.
             std::fstream file(path, std::ios::in | std::ios::out | std::ios::binary);
             // Block 241 of the 251, still inside the file, so the size stays the same and cannot
             // reveal the change.
             file.seekp(static_cast<std::streamoff>(240 * B));
             file << "other";
         }},
        {"rewritten_behind_the_reader",
         [](const std::string& path) {
             std::fstream file(path, std::ios::in | std::ios::out | std::ios::binary);
             // These bytes at the very start have already been read and coded. Neither the size
             // nor any later read can show the change, which leaves the file's times.
             file << "other";
         }},
    };
    std::vector<ChangeCase> cases;
    for (const InputChange& change : changes) {
        for (const bool direct : {true, false}) {
            for (const unsigned threads : {1u, 4u}) {
                cases.push_back({change, direct, threads});
            }
        }
    }
    return cases;
}

INSTANTIATE_TEST_SUITE_P(WhileReading, ChangedInput, ::testing::ValuesIn(ChangeCases()),
                         [](const auto& info) {
                             // Gives names such as "grown_direct_4_threads".
                             const ChangeCase& c = info.param;
                             return std::string(c.change.name) +
                                    (c.direct ? "_direct_" : "_replaced_") +
                                    std::to_string(c.threads) + "_threads";
                         });

// Reading an input changes none of the times compared; the file's age does not matter either.
TEST_F(BlockFileCodecTest, AnInputLeftAloneIsNotTakenForChanged) {
    const ByteString plain = PatternBytes(120 * B + 3, 5);
    WriteBytes(plainPath, plain);
    for (const unsigned threads : {1u, 4u}) {
        RecordingObserver observer;
        BlockFileCodec codec;
        EXPECT_EQ(
            CodeFile(codec, plainPath, codedPath, Direction::Encode, password, observer, threads),
            RunOutcome::Complete);
        EXPECT_EQ(ReadBytes(codedPath), ReferenceCoding(Direction::Encode, password, plain));
    }
}

// ---- Inputs that are no files ----------------------------------------------------------------

// A socket bound at a name in the folder, open while it lives.
class BoundSocket {
  public:
    explicit BoundSocket(const std::string& path) : descriptor_(::socket(AF_UNIX, SOCK_STREAM, 0)) {
        sockaddr_un address{};
        address.sun_family = AF_UNIX;
        // copy adds no terminating zero; the address was zeroed and one byte is held back, so the
        // name stays terminated.
        path.copy(address.sun_path, sizeof address.sun_path - 1);
        // A failure is kept and not thrown, and the test asks for it with Bound.
        bound_ =
            descriptor_ >= 0 &&
            ::bind(descriptor_, reinterpret_cast<const sockaddr*>(&address), sizeof address) == 0;
    }
    ~BoundSocket() {
        if (descriptor_ >= 0) {
            ::close(descriptor_);
        }
    }
    BoundSocket(const BoundSocket&) = delete;
    BoundSocket& operator=(const BoundSocket&) = delete;
    bool Bound() const { return bound_; }

  private:
    int descriptor_;
    bool bound_ = false;
};

TEST_F(BlockFileCodecTest, ADeviceOrASocketByNameIsRefusedAtOpening) {
    const std::string socketPath = folder.File("socket");
    const BoundSocket socket(socketPath);
    ASSERT_TRUE(socket.Bound());
    struct Case {
        std::string path;
        int errorCode;
        const char* says;
    };
    // The two devices are refused as devices, while the socket gets the general message for a file
    // that cannot be opened. Without a refusal /dev/zero would supply bytes without end.
    const Case cases[] = {
        {"/dev/zero", ENODEV, "ist ein Gerät, keine gewöhnliche Datei."},
        {"/dev/null", ENODEV, "ist ein Gerät, keine gewöhnliche Datei."},
        {socketPath, EINVAL, "konnte nicht geöffnet werden"},
    };
    for (const Case& c : cases) {
        FaultyFileSystem files;
        BlockFileCodec codec(files);
        try {
            codec.OpenInput(c.path);
            ADD_FAILURE() << c.path << " was taken as an input";
        } catch (const FileError& error) {
            EXPECT_EQ(error.Operation(), FileOperation::Open) << c.path;
            EXPECT_EQ(error.ErrorCode(), c.errorCode) << c.path;
            EXPECT_EQ(error.Path(), c.path);
            EXPECT_NE(std::string(error.what()).find("„" + c.path + "“ " + c.says),
                      std::string::npos)
                << error.what();
        }
        // A refused input leaves nothing open, so no CloseFiles is needed after the error.
        EXPECT_EQ(files.OpenDescriptors(), 0u) << c.path;
    }
}

// A pipe by name is read like standard input, and standard input may be any stream.
TEST_F(BlockFileCodecTest, APipeByNameAndAnAdoptedDeviceAreTaken) {
    const std::string fifo = folder.File("fifo");
    ASSERT_EQ(::mkfifo(fifo.c_str(), 0600), 0);
    const ByteString plain = PatternBytes(3 * B + 9, 8);
    auto writer = std::async(std::launch::async, [&] { WriteBytes(fifo, plain); });
    {
        RecordingObserver observer;
        BlockFileCodec codec;
        EXPECT_EQ(CodeFile(codec, fifo, codedPath, Direction::Encode, password, observer),
                  RunOutcome::Complete);
    }
    writer.get();
    EXPECT_EQ(ReadBytes(codedPath), ReferenceCoding(Direction::Encode, password, plain));

    const int null = ::open("/dev/null", O_RDONLY | O_CLOEXEC);
    ASSERT_GE(null, 0);
    RecordingObserver observer;
    BlockFileCodec codec;
    codec.AdoptInput(null, "Standardeingabe");
    codec.CreateOutput(codedPath);
    EXPECT_EQ(codec.RunBlocks(Direction::Encode, password, observer), RunOutcome::Complete);
    EXPECT_TRUE(ReadBytes(codedPath).empty());
}

} // namespace
} // namespace kalvero
