// Files coded once and checked in: any change to the coded bytes, in either direction, on one
// thread or many, fails here before it can reach a user's stored files.
#include "BlockFileCodec.h"
#include "PasswordEncoding.h"
#include "RecordingObserver.h"
#include "TestFiles.h"

#include <gtest/gtest.h>
#include <string>

namespace kalvero {
namespace {

using testing::ReadBytes;
using testing::ScratchFolder;

const std::string DataFolder = KALVERO_KNOWN_ANSWER_DIR;

// The first line of the case's password file, as a typed password becomes bytes.
ByteString CasePassword(const std::string& name) {
    const ByteString file = ReadBytes(DataFolder + "/" + name + ".pw");
    std::string line(file.begin(), file.end());
    line = line.substr(0, line.find('\n'));
    return PasswordBytes(line);
}

ByteString CodeFile(Direction direction, const std::string& input, const ByteString& password,
                    unsigned threads) {
    const ScratchFolder folder;
    const std::string out = folder.File("out");
    testing::RecordingObserver observer;
    BlockFileCodec codec;
    codec.OpenInput(input);
    codec.CreateOutput(out);
    EXPECT_EQ(codec.RunBlocks(direction, password, observer, threads), RunOutcome::Complete);
    return ReadBytes(out);
}

class KnownAnswerTest : public ::testing::TestWithParam<const char*> {};

TEST_P(KnownAnswerTest, CodesToTheCheckedInBytesAndBack) {
    const std::string name = GetParam();
    if (name == "empty-password" && std::string(KALVERO_DEFAULT_PASSWORD) != "a") {
        GTEST_SKIP() << "coded under the default password \"a\"";
    }
    const std::string plain = DataFolder + "/" + name + ".plain";
    const std::string coded = DataFolder + "/" + name + ".coded";
    const ByteString password = CasePassword(name);
    for (const unsigned threads : {1u, 3u}) {
        EXPECT_EQ(CodeFile(Direction::Encode, plain, password, threads), ReadBytes(coded))
            << name << " encoded on " << threads << " threads";
        EXPECT_EQ(CodeFile(Direction::Decode, coded, password, threads), ReadBytes(plain))
            << name << " decoded on " << threads << " threads";
    }
}

// A short text; one full block and a one-byte block; three full blocks and a part; an empty
// password, which codes under the default.
INSTANTIATE_TEST_SUITE_P(Files, KnownAnswerTest,
                         ::testing::Values("short-text", "block-edge", "multi-block",
                                           "empty-password"),
                         [](const auto& info) {
                             std::string name = info.param;
                             std::erase(name, '-');
                             return name;
                         });

} // namespace
} // namespace kalvero
