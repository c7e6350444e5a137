// kalvero-cli with passwords from a file as a user would type them: each codes like its
// Windows-1252 bytes given to the codec, and decodes back; characters the code page cannot hold
// are refused before any file is touched.
#include "BlockFileCodec.h"
#include "CliProcess.h"
#include "DefaultPassword.h"
#include "RecordingObserver.h"
#include "TestFiles.h"
#include "TypedPasswords.h"

#include <filesystem>
#include <gtest/gtest.h>

namespace kalvero {
namespace {

using testing::CliOutcome;
using testing::PatternBytes;
using testing::ReadBytes;
using testing::RunCli;
using testing::ScratchFolder;
using testing::WriteBytes;

// Runs the command-line program on a password file and compares its output with what
// BlockFileCodec makes of the same plain file in this process. Accepted passwords go through
// encode, the comparison and decode; refused ones must end with exit code 2 and leave the folder
// as it was. The tests share one scratch folder layout, so the plain file and the password file
// have to be written before a run or a call of CodecOutput.
class PasswordTest : public ::testing::Test {
  protected:
    // The -f matters because the coded and decoded files of one password are still there when the
    // next one runs.
    std::vector<std::string> Args(const char* command, const std::string& in,
                                  const std::string& out) const {
        return {command, "-f", "-q", "--password-file", passwordPath, in, out};
    }

    // What the codec makes of the plain file under exactly these password bytes.
    ByteString CodecOutput(const ByteString& password) const {
        // A name of its own keeps this result from replacing the program's output at codedPath.
        const std::string out = folder.File("by-codec");
        testing::RecordingObserver observer;
        BlockFileCodec codec;
        codec.OpenInput(plainPath);
        codec.CreateOutput(out);
        // EXPECT, since ASSERT needs a function returning void; a failed run still returns
        // whatever bytes were written.
        EXPECT_EQ(codec.RunBlocks(Direction::Encode, password, observer), RunOutcome::Complete);
        ByteString bytes = ReadBytes(out);
        std::filesystem::remove(out);
        return bytes;
    }

    // Must stay the first member: the paths below are initialized from it, in order of
    // declaration.
    ScratchFolder folder;
    const std::string passwordPath = folder.File("pw");
    const std::string plainPath = folder.File("plain");
    const std::string codedPath = folder.File("coded");
    const std::string backPath = folder.File("back");
};

TEST_F(PasswordTest, ATypedPasswordCodesAsItsWindows1252Bytes) {
    for (const auto& password : testing::AcceptedPasswords()) {
        // A long password makes a pass per byte: a short file keeps that quick.
        const std::size_t length = password.bytes.size() > 1000 ? 7 : 2 * BlockSize + 5;
        const ByteString plain = PatternBytes(length, 5);
        WriteBytes(plainPath, plain);
        WriteBytes(passwordPath, ToByteString(password.utf8 + "\n"));

        const CliOutcome encoded = RunCli(Args("encode", plainPath, codedPath));
        ASSERT_EQ(encoded.exitCode, 0) << password.name << ": " << encoded.err;
        const ByteString coded = ReadBytes(codedPath);
        // An empty line in the password file has to code like the default password.
        EXPECT_EQ(coded, CodecOutput(password.bytes.empty() ? DefaultPassword() : password.bytes))
            << password.name;
        // Coding that changed nothing would pass both the comparison above and the round trip
        // below.
        EXPECT_NE(coded, plain) << password.name;

        const CliOutcome decoded = RunCli(Args("decode", codedPath, backPath));
        ASSERT_EQ(decoded.exitCode, 0) << password.name << ": " << decoded.err;
        EXPECT_EQ(ReadBytes(backPath), plain) << password.name;
    }
}

TEST_F(PasswordTest, APasswordWithoutWindows1252FormIsRefusedBeforeAnyFile) {
    const ByteString old = ToByteString("old output");
    WriteBytes(plainPath, PatternBytes(100));
    for (const auto& password : testing::RefusedPasswords()) {
        WriteBytes(passwordPath, ToByteString(password.utf8 + "\n"));
        WriteBytes(codedPath, old);
        // Taken after the old output is written, so a leftover temporary file shows up as a
        // difference.
        const auto entries = folder.Entries();
        const CliOutcome outcome = RunCli(Args("encode", plainPath, codedPath));
        EXPECT_EQ(outcome.exitCode, 2) << password.name << ": " << outcome.err;
        // rfind from position 0 can match only at the start, so this checks the beginning of the
        // message.
        EXPECT_EQ(outcome.err.rfind("kalvero-cli: Das Passwort ", 0), 0u)
            << password.name << ": " << outcome.err;
        EXPECT_EQ(ReadBytes(codedPath), old) << password.name;
        EXPECT_EQ(folder.Entries(), entries) << password.name;
    }
}

TEST_F(PasswordTest, ALineBeyond64KiCharactersIsRefused) {
    WriteBytes(plainPath, PatternBytes(100));
    std::string line;
    // The bound is inclusive: 65537 characters, one more than 64 Ki. Each has a Windows-1252 form,
    // so only the length can be the reason for refusal.
    for (int i = 0; i <= 64 * 1024; ++i) {
        line += "€";
    }
    WriteBytes(passwordPath, ToByteString(line + "\n"));
    const CliOutcome outcome = RunCli(Args("encode", plainPath, codedPath));
    EXPECT_EQ(outcome.exitCode, 2) << outcome.err;
    EXPECT_NE(outcome.err.find("ist länger als"), std::string::npos) << outcome.err;
    EXPECT_EQ(folder.Entries(), (std::vector<std::string>{"plain", "pw"}));
}

} // namespace
} // namespace kalvero
