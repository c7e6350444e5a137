#include "CommandLine.h"

#include <gtest/gtest.h>

namespace kalvero {
namespace {

CommandLine Parse(std::vector<std::string> arguments) {
    return ParseCommandLine(arguments);
}

TEST(ParseCommandLine, TakesOptionsBeforeBetweenAndAfterTheFiles) {
    const CommandLine line = Parse({"decode", "-q", "in", "--password-fd", "7", "out", "-f"});
    EXPECT_EQ(line.action, CommandLine::Action::Code);
    EXPECT_EQ(line.direction, Direction::Decode);
    EXPECT_TRUE(line.quiet);
    EXPECT_TRUE(line.force);
    EXPECT_EQ(line.passwordDescriptor, 7);
    EXPECT_FALSE(line.passwordFile);
    EXPECT_EQ(line.input, "in");
    EXPECT_EQ(line.output, "out");
}

TEST(ParseCommandLine, AcceptsAValueAfterAnEqualsSignAndDashesAsStreams) {
    const CommandLine line = Parse({"encode", "--password-file=a=b", "-", "-"});
    EXPECT_EQ(line.direction, Direction::Encode);
    EXPECT_EQ(line.passwordFile, "a=b");
    EXPECT_EQ(line.input, "-");
    EXPECT_EQ(line.output, "-");
    EXPECT_FALSE(line.force);
}

TEST(ParseCommandLine, TakesAThreadCountInEitherSpelling) {
    EXPECT_FALSE(Parse({"encode", "in", "out"}).threads);
    EXPECT_EQ(Parse({"encode", "--threads", "1", "in", "out"}).threads, 1u);
    EXPECT_EQ(Parse({"encode", "in", "out", "--threads=16"}).threads, 16u);
    EXPECT_EQ(Parse({"decode", "--threads", "1024", "in", "out"}).threads, MaxThreads);
}

TEST(ParseCommandLine, DoubleDashMakesEverythingAfterItAFileName) {
    const CommandLine line = Parse({"encode", "--", "-f", "--help"});
    EXPECT_EQ(line.action, CommandLine::Action::Code);
    EXPECT_FALSE(line.force);
    EXPECT_EQ(line.input, "-f");
    EXPECT_EQ(line.output, "--help");
}

TEST(ParseCommandLine, HelpAndVersionNeedNothingElse) {
    EXPECT_EQ(Parse({"--help"}).action, CommandLine::Action::Help);
    EXPECT_EQ(Parse({"encode", "-h"}).action, CommandLine::Action::Help);
    EXPECT_EQ(Parse({"-V"}).action, CommandLine::Action::Version);
    EXPECT_EQ(Parse({"--version", "--schnell"}).action, CommandLine::Action::Version);
}

TEST(ParseCommandLine, RefusesMalformedLines) {
    const std::vector<std::vector<std::string>> cases = {
        {},
        {"encode"},
        {"encode", "in"},
        {"encode", "in", "out", "more"},
        {"mix", "in", "out"},
        {"encode", "-x", "in", "out"},
        {"encode", "--password-fd", "-1", "in", "out"},
        {"encode", "--password-fd", "3x", "in", "out"},
        {"encode", "in", "out", "--password-fd"},
        {"encode", "--password-file", "p", "--password-fd", "3", "in", "out"},
        {"encode", "--quiet=1", "in", "out"},
        {"encode", "--threads", "0", "in", "out"},
        {"encode", "--threads", "1025", "in", "out"},
        {"encode", "--threads", "-2", "in", "out"},
        {"encode", "--threads=", "in", "out"},
        {"encode", "--threads", "4x", "in", "out"},
        {"encode", "in", "out", "--threads"},
    };
    for (const auto& arguments : cases) {
        EXPECT_THROW(Parse(arguments), UsageError) << ::testing::PrintToString(arguments);
    }
}

} // namespace
} // namespace kalvero
