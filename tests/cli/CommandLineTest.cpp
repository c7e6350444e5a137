#include "CommandLine.h"

#include <cstdlib>
#include <gtest/gtest.h>

namespace kalvero {
namespace {

// The vector is gone when this returns, yet the tests compare names and paths afterwards, so a
// CommandLine has to own its strings.
CommandLine Parse(std::vector<std::string> arguments) {
    return ParseCommandLine(arguments);
}

// The 7 follows --password-fd and is taken as its value, which leaves exactly `in` and `out` as
// names. Two names without -o or --in-place are the single-file form.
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
    EXPECT_FALSE(line.CodesSeveralFiles());
}

TEST(ParseCommandLine, TakesOptionsAsGnuToolsDo) {
    struct Case {
        const char* name;
        std::vector<std::string> arguments;
        bool force;
        bool quiet;
        std::string input;
        std::string output;
    };
    // "--for" is accepted because one option alone begins that way. After "--" everything is a
    // name, so "-f" and "--help" become files and set nothing. In the last case "--" is consumed
    // as the value of --password-file, so options go on and -q still counts.
    const Case cases[] = {
        {"bundled", {"encode", "-fq", "in", "out"}, true, true, "in", "out"},
        {"bundled_reversed", {"encode", "in", "-qf", "out"}, true, true, "in", "out"},
        {"long_after_names",
         {"encode", "in", "out", "--quiet", "--force"},
         true,
         true,
         "in",
         "out"},
        {"option_before_command", {"-f", "encode", "in", "out"}, true, false, "in", "out"},
        {"unique_prefix", {"encode", "--for", "in", "out"}, true, false, "in", "out"},
        {"double_dash_ends_options",
         {"encode", "--", "-f", "--help"},
         false,
         false,
         "-f",
         "--help"},
        {"double_dash_after_one_name", {"encode", "-q", "a", "--", "-q"}, false, true, "a", "-q"},
        {"dashes_are_streams", {"decode", "-", "-"}, false, false, "-", "-"},
        {"double_dash_before_the_command", {"--", "encode", "-f", "x"}, false, false, "-f", "x"},
        {"double_dash_as_a_value",
         {"--password-file", "--", "encode", "-q", "in", "out"},
         false,
         true,
         "in",
         "out"},
    };
    // A case name is printed with each failure, because the line number is the same for the whole
    // table.
    for (const Case& c : cases) {
        const CommandLine line = Parse(c.arguments);
        EXPECT_EQ(line.action, CommandLine::Action::Code) << c.name;
        EXPECT_EQ(line.force, c.force) << c.name;
        EXPECT_EQ(line.quiet, c.quiet) << c.name;
        EXPECT_EQ(line.input, c.input) << c.name;
        EXPECT_EQ(line.output, c.output) << c.name;
    }
}

// Where POSIXLY_CORRECT asks for options first, they still follow the command, as the usage
// line shows them, and end at the first file name.
TEST(ParseCommandLine, TakesOptionsAfterTheCommandWhenPosixlyCorrect) {
    {
        // A scope guard: the variable is unset when the inner block ends, even if a parse throws,
        // so the following parses see the usual rules.
        struct PosixlyCorrect {
            PosixlyCorrect() { ::setenv("POSIXLY_CORRECT", "1", 1); }
            ~PosixlyCorrect() { ::unsetenv("POSIXLY_CORRECT"); }
        } const asked;
        const CommandLine line = Parse({"-f", "encode", "-q", "--threads=2", "in", "out"});
        EXPECT_TRUE(line.force);
        EXPECT_TRUE(line.quiet);
        EXPECT_EQ(line.threads, 2u);
        EXPECT_EQ(line.input, "in");
        EXPECT_EQ(line.output, "out");
        // In this mode the first file name ends the options, so "-q" is a second file here. In the
        // line below it becomes a third name, which the two-name form refuses.
        EXPECT_EQ(Parse({"encode", "--in-place", "a", "-q"}).inputs,
                  (std::vector<std::string>{"a", "-q"}));
        EXPECT_THROW(Parse({"encode", "in", "out", "-q"}), UsageError);
    }
    // The arguments refused above are accepted once the variable is gone, so the mode is looked up
    // anew for each parse.
    EXPECT_TRUE(Parse({"encode", "in", "out", "-q"}).quiet);
}

// The value begins after the first "=", so "a=b" stays whole. A separate value is taken as it
// stands, even "-f". In a bundle the option with a value comes last: "-oziel" carries its folder
// along, "-ro" takes the next argument.
TEST(ParseCommandLine, TakesValuesAttachedOrSeparate) {
    EXPECT_EQ(Parse({"encode", "--password-file=a=b", "-", "-"}).passwordFile, "a=b");
    EXPECT_EQ(Parse({"encode", "--password-file", "-f", "in", "out"}).passwordFile, "-f");
    EXPECT_EQ(Parse({"encode", "--password-fd=3", "in", "out"}).passwordDescriptor, 3);
    EXPECT_EQ(Parse({"encode", "-oziel", "a", "b"}).outputFolder, "ziel");
    EXPECT_EQ(Parse({"encode", "-ro", "ziel", "a"}).outputFolder, "ziel");
    EXPECT_EQ(Parse({"encode", "a", "--output-folder=ziel"}).outputFolder, "ziel");
}

// Without the option the count stays empty rather than 0 or 1, so a caller can tell a choice from
// none. The range ends at 1024, which is MaxThreads; 0 and 1025 are among the refused lines below.
TEST(ParseCommandLine, TakesAThreadCountInEitherSpelling) {
    EXPECT_FALSE(Parse({"encode", "in", "out"}).threads);
    EXPECT_EQ(Parse({"encode", "--threads", "1", "in", "out"}).threads, 1u);
    EXPECT_EQ(Parse({"encode", "in", "out", "--threads=16"}).threads, 16u);
    EXPECT_EQ(Parse({"decode", "--threads", "1024", "in", "out"}).threads, MaxThreads);
}

TEST(ParseCommandLine, TakesSeveralFilesForAFolderOrInPlace) {
    // Names are collected in their order around the options: "ziel" belongs to -o, while "b" and
    // "c" join "a", since -r takes no value.
    const CommandLine toFolder = Parse({"encode", "a", "-o", "ziel", "b", "-r", "c"});
    EXPECT_TRUE(toFolder.CodesSeveralFiles());
    EXPECT_EQ(toFolder.outputFolder, "ziel");
    EXPECT_TRUE(toFolder.recursive);
    EXPECT_FALSE(toFolder.inPlace);
    EXPECT_EQ(toFolder.inputs, (std::vector<std::string>{"a", "b", "c"}));

    // One name is enough here: what makes the form is --in-place, not the number of files.
    const CommandLine inPlace = Parse({"decode", "--in-place", "nur-eine"});
    EXPECT_TRUE(inPlace.CodesSeveralFiles());
    EXPECT_TRUE(inPlace.inPlace);
    EXPECT_FALSE(inPlace.outputFolder);
    EXPECT_EQ(inPlace.inputs, (std::vector<std::string>{"nur-eine"}));

    EXPECT_EQ(Parse({"encode", "--recursive", "--in-place", "--", "-x"}).inputs,
              (std::vector<std::string>{"-x"}));
}

// Help and version win over what would otherwise be an error: no file names, the unknown command
// "mix", or the unknown option "--schnell" after --version.
TEST(ParseCommandLine, HelpAndVersionNeedNothingElse) {
    EXPECT_EQ(Parse({"--help"}).action, CommandLine::Action::Help);
    EXPECT_EQ(Parse({"encode", "-h"}).action, CommandLine::Action::Help);
    EXPECT_EQ(Parse({"-qh"}).action, CommandLine::Action::Help);
    EXPECT_EQ(Parse({"-V"}).action, CommandLine::Action::Version);
    EXPECT_EQ(Parse({"--version", "--schnell"}).action, CommandLine::Action::Version);
    EXPECT_EQ(Parse({"mix", "--help"}).action, CommandLine::Action::Help);
}

// rekey codes its files in place, the old password from the usual options, the new from its own.
TEST(ParseCommandLine, RekeyTakesFilesInPlaceAndTwoPasswordSources) {
    const CommandLine line =
        Parse({"rekey", "-r", "--password-file", "alt", "a", "--new-password-fd", "4", "ordner"});
    EXPECT_TRUE(line.rekey);
    EXPECT_TRUE(line.inPlace);
    EXPECT_TRUE(line.recursive);
    EXPECT_EQ(line.passwordFile, "alt");
    EXPECT_EQ(line.newPasswordDescriptor, 4);
    EXPECT_FALSE(line.newPasswordFile);
    EXPECT_EQ(line.inputs, (std::vector<std::string>{"a", "ordner"}));
    EXPECT_EQ(Parse({"rekey", "--new-password-file=neu", "a"}).newPasswordFile, "neu");
    EXPECT_FALSE(Parse({"encode", "--in-place", "a"}).rekey);
    EXPECT_TRUE(Parse({"rekey", "--even-if-random", "a"}).evenIfRandom);
}

// check decodes and writes nothing: files, a password source or a list of candidates.
TEST(ParseCommandLine, CheckTakesFilesAndAPasswordOrCandidates) {
    const CommandLine line = Parse({"check", "a", "--candidates", "liste", "b"});
    EXPECT_TRUE(line.check);
    EXPECT_EQ(line.direction, Direction::Decode);
    EXPECT_FALSE(line.CodesSeveralFiles());
    EXPECT_EQ(line.candidates, "liste");
    EXPECT_EQ(line.inputs, (std::vector<std::string>{"a", "b"}));
    EXPECT_EQ(Parse({"check", "--password-fd", "4", "a"}).passwordDescriptor, 4);
}

// Each malformed line is refused with a German message that names what is wrong.
TEST(ParseCommandLine, RefusesMalformedLinesSayingWhy) {
    const struct {
        std::vector<std::string> arguments;
        const char* says;
    } cases[] = {
        {{}, "Es fehlt der Befehl"},
        {{"encode"}, "genau zwei Dateinamen"},
        {{"encode", "in"}, "genau zwei Dateinamen"},
        {{"encode", "in", "out", "more"}, "genau zwei Dateinamen"},
        {{"mix", "in", "out"}, "Unbekannter Befehl „mix“"},
        {{"encode", "-x", "in", "out"}, "Unbekannte Option „-x“"},
        {{"encode", "-fx", "in", "out"}, "Unbekannte Option „-x“"},
        {{"encode", "-xf", "in", "out"}, "Unbekannte Option „-x“"},
        {{"encode", "--quiet", "-xf", "in", "out"}, "Unbekannte Option „-x“"},
        {{"encode", "--schnell", "in", "out"}, "Unbekannte Option „--schnell“"},
        {{"encode", "--schnell=ja", "in", "out"}, "Unbekannte Option „--schnell=ja“"},
        {{"encode", "--password", "p", "in", "out"},
         "„--password“ ist mehrdeutig; in Frage kommen --password-file, --password-fd."},
        {{"encode", "--password-fd", "-1", "in", "out"}, "nicht „-1“"},
        {{"encode", "--password-fd", "3x", "in", "out"}, "nicht „3x“"},
        {{"encode", "in", "out", "--password-fd"}, "Der Option --password-fd fehlt ihr Wert"},
        {{"encode", "in", "out", "--password-file"}, "Der Option --password-file fehlt"},
        {{"encode", "a", "-o"}, "Der Option -o fehlt ihr Wert"},
        {{"encode", "a", "--output-folder"}, "Der Option --output-folder fehlt ihr Wert"},
        {{"encode", "--password-file", "p", "--password-fd", "3", "in", "out"},
         "schließen einander aus"},
        {{"encode", "--quiet=1", "in", "out"}, "Die Option --quiet nimmt keinen Wert"},
        {{"encode", "--in-place=1", "a"}, "Die Option --in-place nimmt keinen Wert"},
        {{"encode", "--threads", "0", "in", "out"}, "--threads erwartet"},
        {{"encode", "--threads", "1025", "in", "out"}, "--threads erwartet"},
        {{"encode", "--threads", "-2", "in", "out"}, "--threads erwartet"},
        {{"encode", "--threads=", "in", "out"}, "--threads erwartet"},
        {{"encode", "--threads", "4x", "in", "out"}, "--threads erwartet"},
        {{"encode", "in", "out", "--threads"}, "fehlt ihr Wert"},
        {{"encode", "--password-fd", "0", "-", "out"}, "lesen beide die Standardeingabe"},
        {{"decode", "-", "out", "--password-fd=0"}, "lesen beide die Standardeingabe"},
        {{"encode", "-o", "ziel"}, "Es fehlen die Eingaben"},
        {{"encode", "--in-place"}, "Es fehlen die Dateien"},
        {{"encode", "-o", "ziel", "--in-place", "a"}, "schließen einander aus"},
        {{"encode", "-r", "a", "b"}, "-r verlangt"},
        {{"encode", "-o", "ziel", "a", "-"}, "„-“ geht nur in der Form EINGABE AUSGABE"},
        {{"encode", "--in-place", "-"}, "„-“ geht nur"},
        {{"encode", "-o", "", "a"}, "-o erwartet einen Ordner"},
        {{"encode", "-\033]0;x\007", "in", "out"}, "„-\\033“"},
        {{"\033[2J", "in", "out"}, "Unbekannter Befehl „\\033[2J“"},
        {{"encode", "--\033[2J\n", "in", "out"}, "„--\\033[2J\\n“"},
        {{"encode", "--threads", "\x9b", "in", "out"}, "nicht „\\x9b“"},
        {{"rekey"}, "Es fehlen die Dateien für rekey"},
        {{"rekey", "-o", "ziel", "a"}, "-o gibt es dafür nicht"},
        {{"rekey", "a", "-"}, "„-“ geht nur in der Form EINGABE AUSGABE, nicht mit rekey."},
        {{"encode", "--new-password-file", "p", "a", "b"}, "gibt es nur für rekey"},
        {{"rekey", "--new-password-file", "p", "--new-password-fd", "4", "a"},
         "--new-password-file und --new-password-fd schließen einander aus"},
        {{"rekey", "--password-fd", "4", "--new-password-fd=4", "a"},
         "kämen beide aus Dateideskriptor 4"},
        {{"rekey", "--new-password-fd", "x", "a"}, "--new-password-fd erwartet"},
        {{"rekey", "--new", "p", "a"}, "in Frage kommen --new-password-file, --new-password-fd."},
        {{"encode", "--even-if-random", "a", "b"}, "--even-if-random gibt es nur für rekey."},
        {{"check"}, "Es fehlen die Dateien für check."},
        {{"check", "-o", "ziel", "a"}, "check schreibt nichts"},
        {{"check", "-f", "a"}, "check schreibt nichts"},
        {{"check", "a", "-"}, "„-“ geht nicht mit check"},
        {{"check", "--candidates", "l", "--password-file", "p", "a"}, "gibt es daneben nicht"},
        {{"decode", "--candidates", "l", "a", "b"}, "--candidates gibt es nur für check."},
        {{"check", "--new-password-file", "p", "a"}, "gibt es nur für rekey"},
    };
    for (const auto& c : cases) {
        try {
            Parse(c.arguments);
            ADD_FAILURE() << ::testing::PrintToString(c.arguments) << " accepted";
        } catch (const UsageError& error) {
            const std::string message = error.what();
            EXPECT_NE(message.find(c.says), std::string::npos)
                << ::testing::PrintToString(c.arguments) << ": " << message;
            for (const char control : {'\033', '\n', '\007'}) {
                EXPECT_EQ(message.find(control), std::string::npos) << message;
            }
        }
    }
}

} // namespace
} // namespace kalvero
