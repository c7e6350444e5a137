/*
 * Tests the command line program from outside: each test prepares files in a scratch folder, runs
 * the program with redirected streams or on a terminal, and then checks exit status, messages,
 * output bytes and the names left in the folder. The expected coded bytes come from running
 * BlockFileCodec directly, so the program is held to the codec's result. Exit status 0 stands for
 * success, 1 for a file error or an output not overwritten, and 2 for a refused request. Outputs
 * are removed between runs without -f, because an existing one would be refused or asked about.
 * The terminal tests in the second half pair each expected prompt with the text typed at it.
 */
#include "BlockFileCodec.h"
#include "CliProcess.h"
#include "CliWorkspace.h"
#include "ProgramVersion.h"
#include "RecordingObserver.h"
#include "SlowFifoWriter.h"
#include "TestFiles.h"

#include <chrono>
#include <csignal>
#include <cstring>
#include <fcntl.h>
#include <filesystem>
#include <gtest/gtest.h>
#include <sys/stat.h>
#include <thread>
#include <unistd.h>

namespace kalvero {
namespace {

using testing::CliProcess;
using testing::CliSetup;
using testing::PatternBytes;
using testing::ReadBytes;
using testing::RunCli;
using testing::RunOnTerminal;
using testing::WriteBytes;

// Sizes in the tests are written relative to B, so that they fall on or just beside a block edge
// whatever the block size is.
constexpr std::size_t B = BlockSize;

// The workspace base supplies folder, passwordPath and PasswordArgs(). As a base it is constructed
// before the members below, so their initialisers may use folder. Tests compare its password
// file's result with CodecOutput() for "geheim".
class KalveroCliTest : public ::testing::Test, protected testing::CliWorkspace {
  protected:
    // Only the plain file is written. The coded one does not exist at the start, so a first encode
    // needs no -f.
    void SetUp() override { WriteBytes(plainPath, plain); }

    // The file the codec itself (as the window runs it) writes.
    ByteString CodecOutput(Direction direction, const std::string& password,
                           const std::string& input) {
        // The result is written beside the other files and removed again before returning, so that
        // later checks of folder.Entries() do not see it.
        const std::string out = folder.File("by-codec");
        testing::RecordingObserver observer;
        BlockFileCodec codec;
        codec.OpenInput(input);
        codec.CreateOutput(out);
        // EXPECT rather than ASSERT: the ASSERT macros return without a value and so cannot be
        // used in a function that returns bytes.
        EXPECT_EQ(codec.RunBlocks(direction, ToByteString(password), observer),
                  RunOutcome::Complete);
        ByteString bytes = ReadBytes(out);
        std::filesystem::remove(out);
        return bytes;
    }

    std::vector<std::string> Args(const char* command, const std::string& in,
                                  const std::string& out) {
        return PasswordArgs(command, {in, out});
    }

    const std::string plainPath = folder.File("plain");
    const std::string codedPath = folder.File("coded");
    // Two whole blocks and 321 bytes more, so a run has to go on past two block edges.
    const ByteString plain = PatternBytes(2 * B + 321, 2);
};

TEST_F(KalveroCliTest, EncodeThenDecodeRestoresTheFileSilently) {
    // An empty file, a single byte, exactly one block, and one byte more, which needs a second
    // block.
    for (const std::size_t size : {std::size_t{0}, std::size_t{1}, B, B + 1}) {
        const ByteString input = PatternBytes(size, static_cast<std::uint32_t>(size) + 1);
        WriteBytes(plainPath, input);
        // The file left by the previous size would make this encode fail with status 1.
        std::filesystem::remove(codedPath);
        const auto encoded = RunCli(Args("encode", plainPath, codedPath));
        ASSERT_EQ(encoded.exitCode, 0) << encoded.err;
        EXPECT_EQ(encoded.err, "");
        EXPECT_TRUE(encoded.out.empty());
        EXPECT_EQ(ReadBytes(codedPath), CodecOutput(Direction::Encode, "geheim", plainPath));

        const std::string back = folder.File("back");
        std::filesystem::remove(back);
        const auto decoded = RunCli(Args("decode", codedPath, back));
        ASSERT_EQ(decoded.exitCode, 0) << decoded.err;
        EXPECT_EQ(ReadBytes(back), input) << size;
        // The exact list shows that neither run leaves a temporary file behind.
        EXPECT_EQ(folder.Entries(), (std::vector<std::string>{"back", "coded", "plain", "pw"}));
    }
}

TEST_F(KalveroCliTest, TheStreamFormEqualsTheFileForm) {
    ASSERT_EQ(RunCli(Args("encode", plainPath, codedPath)).exitCode, 0);
    const ByteString coded = ReadBytes(codedPath);

    // A regular file on standard input has a known size and can be read at any position, while a
    // pipe has neither property. Both must give the bytes of the named form.
    CliSetup fromFile;
    fromFile.stdinPath = plainPath;
    const auto redirected = RunCli(Args("encode", "-", "-"), fromFile);
    ASSERT_EQ(redirected.exitCode, 0) << redirected.err;
    EXPECT_EQ(redirected.out, coded);

    CliSetup fromPipe;
    fromPipe.stdinPipe = plain;
    const auto piped = RunCli(Args("encode", "-", "-"), fromPipe);
    ASSERT_EQ(piped.exitCode, 0) << piped.err;
    EXPECT_EQ(piped.out, coded);

    CliSetup codedPipe;
    codedPipe.stdinPipe = coded;
    const auto decoded = RunCli(Args("decode", "-", "-"), codedPipe);
    ASSERT_EQ(decoded.exitCode, 0) << decoded.err;
    EXPECT_EQ(decoded.out, plain);
}

// --threads changes the speed only: across several batches of blocks, the bytes stay the codec's.
TEST_F(KalveroCliTest, AnyThreadCountWritesTheSameFile) {
    const std::string longPath = folder.File("long");
    // 150 whole blocks and a partial one make 151 pieces. Even 32 threads get more than four each,
    // so the order of the results matters.
    WriteBytes(longPath, PatternBytes(150 * B + 77, 5));
    // One expected result serves all thread counts. The runs write to standard output, so no file
    // has to be removed between them.
    const ByteString expected = CodecOutput(Direction::Encode, "geheim", longPath);
    for (const char* threads : {"1", "3", "32"}) {
        const auto result = RunCli(
            {"encode", "--threads", threads, "--password-file", passwordPath, longPath, "-"});
        ASSERT_EQ(result.exitCode, 0) << threads << ": " << result.err;
        EXPECT_EQ(result.out, expected) << threads;
    }
}

TEST_F(KalveroCliTest, ThePasswordIsTheFirstLineAsTypedFromAFileOrADescriptor) {
    struct Case {
        const char* name;
        std::string fileContent;
        std::string sameAs; // a password given on descriptor 5, without a line ending
    };
    // Only the first line counts, and its line feed or carriage return and line feed is cut off.
    // Spaces stay, and a missing line ending does no harm.
    const Case cases[] = {
        {"line_feed", "geheim\nsecond line\n", "geheim"},
        {"carriage_return_line_feed", "geheim\r\n", "geheim"},
        {"no_line_ending", "geheim", "geheim"},
        {"spaces_kept", "  mit leer \n", "  mit leer "},
        {"umlauts", "Grüße €\n", "Grüße €"},
        {"empty_is_default", "\n", "a"},
    };
    // The password taken by the program cannot be seen directly, so each case codes the same file
    // twice, with the password from the file and from the descriptor, and compares the bytes.
    for (const Case& c : cases) {
        WriteBytes(passwordPath, ToByteString(c.fileContent));
        std::filesystem::remove(codedPath);
        ASSERT_EQ(RunCli(Args("encode", plainPath, codedPath)).exitCode, 0) << c.name;
        CliSetup options;
        options.passwordOnDescriptor5 = c.sameAs;
        const auto viaDescriptor =
            RunCli({"encode", "--password-fd", "5", plainPath, "-"}, options);
        ASSERT_EQ(viaDescriptor.exitCode, 0) << c.name << viaDescriptor.err;
        EXPECT_EQ(ReadBytes(codedPath), viaDescriptor.out) << c.name;
    }
}

// An empty password codes under the built-in one, and the run says so, unless told to be quiet.
TEST_F(KalveroCliTest, AnEmptyPasswordIsSaidToBeReplaced) {
    // The whole of standard error is compared with this text, so any further message would fail
    // the test too.
    const std::string note =
        "kalvero-cli: Das Passwort ist leer; es wird das eingebaute Standardpasswort verwendet.\n";
    const struct {
        const char* name;
        std::string password;
        bool quiet;
        std::string err;
    } cases[] = {
        {"empty", "\n", false, note},
        {"empty_quiet", "\n", true, ""},
        {"not_empty", "geheim\n", false, ""},
    };
    for (const auto& c : cases) {
        WriteBytes(passwordPath, ToByteString(c.password));
        // Decoding the plain file works although it was never encoded: the format has no checksum,
        // so any bytes can be decoded.
        std::vector<std::string> arguments = Args("decode", plainPath, "-");
        if (c.quiet) {
            arguments.push_back("-q");
        }
        const auto result = RunCli(arguments);
        EXPECT_EQ(result.exitCode, 0) << c.name;
        EXPECT_EQ(result.err, c.err) << c.name;
    }
}

TEST_F(KalveroCliTest, TrailingSpacesArePartOfThePassword) {
    // Both runs use the same input and password path. Only the space before the line feed differs,
    // so a difference in the output can come from nothing else.
    WriteBytes(passwordPath, ToByteString("geheim \n"));
    const auto withSpace = RunCli(Args("encode", plainPath, "-"));
    WriteBytes(passwordPath, ToByteString("geheim\n"));
    const auto without = RunCli(Args("encode", plainPath, "-"));
    ASSERT_EQ(withSpace.exitCode, 0);
    ASSERT_EQ(without.exitCode, 0);
    EXPECT_NE(withSpace.out, without.out);
}

// A refused run exits with 2, says why, and creates or changes nothing.
TEST_F(KalveroCliTest, RefusalsChangeNothing) {
    const ByteString old = ToByteString("old output");
    struct Case {
        const char* name;
        std::vector<std::string> arguments;
        const char* says;
        std::optional<std::string> stdinPath = std::nullopt; // else /dev/null
        int status = 2;
    };
    const std::string existing = folder.File("existing");
    const std::string fresh = folder.File("fresh");
    const std::string secondName = folder.File("second-name");
    WriteBytes(existing, old);
    // A hard link is a second name for the same file, with nothing in the spelling to show it.
    // Comparing paths would miss that input and output are one.
    std::filesystem::create_hard_link(existing, secondName);
    const std::string badPassword = folder.File("bad-pw");
    // The Greek capital omega has no place in Windows-1252. The refusal names it by its code
    // point, U+03A9, and must come before the existing output is touched, even with -f.
    WriteBytes(badPassword, ToByteString("Ωmega\n"));
    // Each row is wrong in one way, and its text is a part of the message that names the cause.
    // Rows that give -f show that force does not lift the refusal. Two rows put the password file
    // itself on standard input, once by /dev/stdin and once by its own name, so the program has to
    // compare the files and not just the names.
    const Case cases[] = {
        // Not overwritten, as in every form: status 1.
        {"existing_output",
         {"encode", "--password-file", passwordPath, plainPath, existing},
         "existiert schon",
         std::nullopt,
         1},
        {"unopened_password_descriptor",
         {"encode", "--password-fd", "77", plainPath, fresh},
         "--password-fd 77: Dateideskriptor 77 ist nicht geöffnet."},
        {"no_password_source", {"encode", plainPath, fresh}, "Kein Terminal"},
        {"no_password_source_decode", {"decode", plainPath, fresh}, "Kein Terminal"},
        {"password_outside_windows_1252",
         {"encode", "-f", "--password-file", badPassword, plainPath, existing},
         "darstellbar ist: U+03A9."},
        {"unknown_option", {"encode", "--schnell", plainPath, fresh}, "--schnell"},
        {"unknown_command", {"verschluesseln", plainPath, fresh}, "verschluesseln"},
        {"no_command", {}, "encode"},
        {"one_file_only", {"encode", "--password-file", passwordPath, plainPath}, "zwei"},
        {"three_files",
         {"encode", "--password-file", passwordPath, plainPath, fresh, fresh},
         "zwei"},
        {"both_password_options",
         {"encode", "--password-file", passwordPath, "--password-fd", "0", plainPath, fresh},
         "schließen einander aus"},
        {"password_option_without_value",
         {"encode", plainPath, fresh, "--password-file"},
         "--password-file"},
        {"descriptor_not_a_number", {"encode", "--password-fd", "x", plainPath, fresh}, "„x“"},
        {"value_for_a_flag", {"encode", "--force=yes", plainPath, fresh}, "--force"},
        {"bundled_flag_unknown", {"encode", "-fz", plainPath, fresh}, "„-z“"},
        {"password_and_input_both_descriptor_0",
         {"encode", "--password-fd", "0", "-", fresh},
         "lesen beide die Standardeingabe"},
        {"password_and_input_both_standard_input",
         {"encode", "--password-file", "/dev/stdin", "-", fresh},
         "kämen beide aus der Standardeingabe"},
        // A file as standard input: the password would be the input's first line.
        {"password_and_input_both_one_file_on_standard_input",
         {"encode", "--password-file", "/dev/stdin", "-", fresh},
         "kämen beide aus der Standardeingabe",
         passwordPath},
        {"password_file_that_is_standard_input",
         {"decode", "--password-file", passwordPath, "-", fresh},
         "kämen beide aus der Standardeingabe",
         passwordPath},
        {"hostile_command", {"\033]0;owned\007", plainPath, fresh}, "„\\033]0;owned\\007“"},
        // The input as its own output, by its name or another: even -f does not code it over.
        {"input_as_its_output",
         {"encode", "-f", "--password-file", passwordPath, existing, existing},
         "ist die Eingabe selbst; dafür gibt es --in-place."},
        {"input_as_its_output_by_a_hard_link",
         {"decode", "-f", "--password-file", passwordPath, existing, secondName},
         "ist die Eingabe selbst; dafür gibt es --in-place."},
    };
    for (const Case& c : cases) {
        // Writes the old content again for each case, so that one failure does not spoil the cases
        // after it.
        WriteBytes(existing, old);
        // Taken before the run and compared after it: the fresh output must not appear, not even
        // empty.
        const auto entries = folder.Entries();
        CliSetup options;
        options.stdinPath = c.stdinPath;
        // Without a path in the case, standard input is /dev/null, so no case can wait for someone
        // to type.
        const auto result = RunCli(c.arguments, options);
        EXPECT_EQ(result.exitCode, c.status) << c.name << ": " << result.err;
        EXPECT_TRUE(result.err.starts_with("kalvero-cli: ")) << c.name << ": " << result.err;
        EXPECT_NE(result.err.find(c.says), std::string::npos) << c.name << ": " << result.err;
        EXPECT_EQ(folder.Entries(), entries) << c.name;
        EXPECT_EQ(ReadBytes(existing), old) << c.name;
        EXPECT_TRUE(result.out.empty()) << c.name;
    }
}

// A file error exits with 1 and names the file, the operation and the reason.
TEST_F(KalveroCliTest, FileErrorsNameFileOperationAndReason) {
    struct Case {
        const char* name;
        std::vector<std::string> arguments;
        std::string says;
    };
    const std::string missing = folder.File("missing");
    const std::string fresh = folder.File("fresh");
    const std::string noFolder = folder.File("no-such-folder/out");
    // The name holds an escape, a bell, a line feed and the single byte 0x9b. Printed raw, it
    // could change the terminal's title, clear the screen, or put a line on it that looks like the
    // program's own message.
    const std::string hostile = folder.File("\033]0;owned\007\033[2J\nkalvero-cli: fertig\x9b");
    // A folder can be opened for reading and fails only at the first read, so its message speaks
    // of reading and not of opening. /dev/full opens too but refuses each write for lack of space;
    // it exists already, so that case needs -f.
    const Case cases[] = {
        {"missing_input", Args("encode", missing, fresh),
         "Die Datei „" + missing + "“ konnte nicht geöffnet werden: Die Datei oder ein Ordner"},
        {"missing_password_file",
         {"encode", "--password-file", missing, plainPath, fresh},
         "Die Datei „" + missing + "“ konnte nicht geöffnet werden"},
        {"missing_output_folder", Args("encode", plainPath, noFolder),
         "Die Datei „" + noFolder + "“ konnte nicht angelegt werden"},
        {"input_is_a_folder", Args("decode", folder.Path().string(), fresh),
         "konnte nicht gelesen werden: Das ist ein Ordner"},
        {"hostile_name", Args("encode", hostile, fresh),
         "Die Datei „" + folder.Path().string() +
             "/\\033]0;owned\\007\\033[2J\\nkalvero-cli: fertig\\x9b“ konnte nicht geöffnet"},
        {"full_disk",
         {"encode", "-f", "--password-file", passwordPath, plainPath, "/dev/full"},
         "In die Datei „/dev/full“ konnte nicht geschrieben werden: Auf dem Datenträger ist kein "
         "Platz mehr frei."},
    };
    for (const Case& c : cases) {
        const auto entries = folder.Entries();
        const auto result = RunCli(c.arguments);
        EXPECT_EQ(result.exitCode, 1) << c.name << ": " << result.err;
        EXPECT_EQ(result.err.rfind("kalvero-cli: ", 0), 0u) << c.name << ": " << result.err;
        EXPECT_NE(result.err.find(c.says), std::string::npos) << c.name << ": " << result.err;
        // Searches bytes, not characters. The German quotation marks do not trip it: in UTF-8 they
        // end in 0x9e and 0x9c, not in 0x9b.
        EXPECT_EQ(result.err.find_first_of("\033\007\x9b"), std::string::npos) << c.name;
        EXPECT_EQ(folder.Entries(), entries) << c.name;
    }
}

TEST_F(KalveroCliTest, AnOutputThatCannotTakeEveryByteIsAnErrorAndLeavesNoFile) {
    struct Case {
        const char* name;
        std::size_t limit;
        std::string says;
    };
    // With a limit of B + 50 the first block fits and the second stops after 50 bytes, which gives
    // the message about an incomplete write. With a limit of B the second block gets no byte in,
    // so the system's own reason is shown.
    const Case cases[] = {
        {"cut_inside_a_block", B + 50,
         "Die Datei „" + codedPath + "“ konnte nicht vollständig geschrieben werden"},
        {"cut_at_a_block_edge", B,
         "In die Datei „" + codedPath +
             "“ konnte nicht geschrieben werden: Die Datei ist zu groß."},
    };
    for (const Case& c : cases) {
        CliSetup options;
        // Past the limit a write is cut short and the next fails with EFBIG, like a full disk.
        options.limits = {{RLIMIT_FSIZE, c.limit}};
        // By default SIGXFSZ ends the process at the limit. Ignored, it lets the write return an
        // error, which the program can report and clean up after.
        options.ignoredSignals = {SIGXFSZ};
        const auto result = RunCli(Args("encode", plainPath, codedPath), options);
        EXPECT_EQ(result.exitCode, 1) << c.name << ": " << result.err;
        EXPECT_NE(result.err.find("kalvero-cli: " + c.says), std::string::npos)
            << c.name << ": " << result.err;
        EXPECT_EQ(folder.Entries(), (std::vector<std::string>{"plain", "pw"})) << c.name;
    }
}

TEST_F(KalveroCliTest, ForceReplacesAnExistingOutputKeepingItsPermissions) {
    WriteBytes(codedPath, ToByteString("old"));
    // A mode unlikely to come from the umask, so finding it again afterwards shows that it was
    // carried over to the new content.
    ASSERT_EQ(::chmod(codedPath.c_str(), 0640), 0);
    const auto result =
        RunCli({"encode", "-f", "--password-file", passwordPath, plainPath, codedPath});
    ASSERT_EQ(result.exitCode, 0) << result.err;
    EXPECT_EQ(ReadBytes(codedPath), CodecOutput(Direction::Encode, "geheim", plainPath));
    struct stat status {};
    ASSERT_EQ(::stat(codedPath.c_str(), &status), 0);
    // The mask 07777 also covers the set-user-ID, set-group-ID and sticky bits, so none of these
    // may have been added.
    EXPECT_EQ(status.st_mode & 07777, 0640u);
}

// The input named again as the output, however spelled, is refused even with -f: it is left to
// --in-place, which codes it without losing it.
TEST_F(KalveroCliTest, TheInputAsItsOwnOutputIsLeftToInPlace) {
    // Computed first, because the in-place run below replaces the file it is computed from.
    const ByteString expected = CodecOutput(Direction::Encode, "geheim", plainPath);
    // The extra "." makes a different string for the same file, so a plain comparison of the two
    // arguments would not notice.
    const std::string spelledOtherwise = (folder.Path() / "." / "plain").string();
    const auto refused =
        RunCli({"encode", "--force", "--password-file", passwordPath, plainPath, spelledOtherwise});
    EXPECT_EQ(refused.exitCode, 2) << refused.err;
    // The message shows the output as the user spelled it, not a cleaned-up path.
    EXPECT_EQ(refused.err, "kalvero-cli: „" + spelledOtherwise +
                               "“ ist die Eingabe selbst; dafür gibt es --in-place.\n");
    EXPECT_EQ(ReadBytes(plainPath), plain);
    const auto encoded =
        RunCli({"encode", "--in-place", "--password-file", passwordPath, spelledOtherwise});
    ASSERT_EQ(encoded.exitCode, 0) << encoded.err;
    EXPECT_EQ(ReadBytes(plainPath), expected);
    // Decoding in place under the other spelling of the name has to lead back to the original
    // bytes.
    const auto decoded =
        RunCli({"decode", "--in-place", "--password-file", passwordPath, plainPath});
    ASSERT_EQ(decoded.exitCode, 0) << decoded.err;
    EXPECT_EQ(ReadBytes(plainPath), plain);
    // Coding in place leaves no temporary file and no copy of the old content.
    EXPECT_EQ(folder.Entries(), (std::vector<std::string>{"plain", "pw"}));
}

TEST_F(KalveroCliTest, OptionsMayFollowTheFilesAndDoubleDashEndsThem) {
    // The file is really named "-f". The first run gives it with its folder in front, so the
    // argument does not start with a dash and is no option.
    const std::string dashName = folder.File("-f");
    WriteBytes(dashName, plain);
    const auto result =
        RunCli({"encode", dashName, codedPath, "--password-file=" + passwordPath, "-q"});
    ASSERT_EQ(result.exitCode, 0) << result.err;
    std::filesystem::remove(codedPath);
    // The program inherits the working directory of the test, which lets the next run name its
    // files without a folder.
    ASSERT_NE(::chdir(folder.Path().c_str()), -1);
    // Without "--" the "-f" would be taken as the force option, and only one file name would be
    // left.
    const auto relative = RunCli({"encode", "--password-file", passwordPath, "--", "-f", "coded"});
    ASSERT_EQ(relative.exitCode, 0) << relative.err;
    EXPECT_EQ(ReadBytes(codedPath), CodecOutput(Direction::Encode, "geheim", dashName));
    // The working directory belongs to the whole test process, so without this the tests that
    // follow would start in this test's folder.
    ASSERT_NE(::chdir("/"), -1);
}

TEST_F(KalveroCliTest, HelpAndVersion) {
    for (const char* help : {"--help", "-h"}) {
        const auto result = RunCli({help});
        EXPECT_EQ(result.exitCode, 0);
        const std::string text(result.out.begin(), result.out.end());
        EXPECT_NE(text.find("Aufruf: kalvero-cli encode|decode [OPTIONEN] EINGABE AUSGABE"),
                  std::string::npos);
        EXPECT_NE(text.find("-o ORDNER EINGABE..."), std::string::npos);
        EXPECT_NE(text.find("stammt von 1998, hat keine Prüfsumme"), std::string::npos);
        EXPECT_NE(text.find("--password-file"), std::string::npos);
        // Checking the end of the text as well shows that the help was written out completely.
        EXPECT_TRUE(text.ends_with("\nAusführliche Anleitung: man kalvero-cli\n")) << text;
        EXPECT_EQ(result.err, "");
    }
    const auto version = RunCli({"--version"});
    EXPECT_EQ(version.exitCode, 0);
    EXPECT_EQ(version.out,
              ToByteString(std::string("kalvero-cli ") + ProgramVersion + "\nCopyright (C) " +
                           ProgramCopyright +
                           "\nLizenz MIT <https://opensource.org/licenses/MIT>.\n"
                           "Dies ist freie Software: Sie dürfen sie verändern und weitergeben.\n"
                           "Es gibt KEINE GARANTIE, soweit gesetzlich zulässig.\n"));
    // Help is given even though the command lacks its two file names, so it has to be handled
    // before they are counted.
    EXPECT_EQ(RunCli({"encode", "--help"}).exitCode, 0);
    // Text that standard output does not take is no success.
    for (const char* option : {"--help", "--version"}) {
        CliSetup full;
        // Each write to /dev/full fails for lack of space. Output that is buffered may report this
        // only when it is flushed, so the program has to check that too.
        full.stdoutPath = "/dev/full";
        const auto result = RunCli({option}, full);
        EXPECT_EQ(result.exitCode, 1) << option;
        EXPECT_EQ(result.err, "kalvero-cli: In die Standardausgabe konnte nicht "
                              "geschrieben werden: Auf dem Datenträger ist kein Platz mehr frei.\n")
            << option;
    }
}

// Interrupted while its input is still coming: the temporary output goes, the old output stays.
TEST_F(KalveroCliTest, ASignalLeavesNeitherAPartialFileNorADamagedOldOne) {
    // A FIFO as input lets the test hold the run in the middle: the program waits for more bytes
    // as long as the writing end stays open.
    const std::string fifo = folder.File("fifo");
    ASSERT_EQ(::mkfifo(fifo.c_str(), 0600), 0);
    for (const int signal : {SIGINT, SIGTERM, SIGHUP}) {
        WriteBytes(codedPath, ToByteString("old"));
        CliProcess process({"encode", "-f", "--password-file", passwordPath, fifo, codedPath}, {});
        // Opening the FIFO waits for the program to open its end for reading.
        const int writer = ::open(fifo.c_str(), O_WRONLY);
        ASSERT_GE(writer, 0);
        // One whole block, which can be coded and written, and 10 bytes of the next, which keep
        // the program waiting for the rest.
        const ByteString part = PatternBytes(B + 10);
        ASSERT_EQ(::write(writer, part.data(), part.size()), static_cast<ssize_t>(part.size()));
        // Wait until the first block has been written to the new output.
        bool started = false;
        // Looks up to 500 times, 20 ms apart, so it gives up after about ten seconds. A missing
        // output counts as 0 bytes.
        for (int i = 0; i < 500 && !started; ++i) {
            started = testing::OutputInProgress(process.Pid(), folder.Path()).value_or(0) >= B;
            std::this_thread::sleep_for(std::chrono::milliseconds(20));
        }
        ASSERT_TRUE(started) << "no temporary output appeared";
        ::kill(process.Pid(), signal);
        // The writing end is still open here. Closing it before the program has ended would look
        // like the end of the input, and the run could finish normally and replace the old file.
        const auto result = process.Wait();
        ::close(writer);
        // The program must end by the signal itself and not with an exit status, so that a calling
        // shell can tell that it was interrupted.
        EXPECT_EQ(result.signal, signal);
        EXPECT_EQ(ReadBytes(codedPath), ToByteString("old"));
        EXPECT_EQ(folder.Entries(), (std::vector<std::string>{"coded", "fifo", "plain", "pw"}));
    }
}

// ---- On a terminal ---------------------------------------------------------------------------

TEST_F(KalveroCliTest, OnATerminalThePasswordIsAskedTwiceWithoutEcho) {
    // Each pair is a prompt to wait for and the text typed at it. Encoding asks twice, since a
    // typing mistake would leave a file that its owner cannot decode.
    const auto result =
        RunOnTerminal({"encode", plainPath, codedPath},
                      {{"Passwort: ", "geheim\n"}, {"Passwort wiederholen: ", "geheim\n"}});
    ASSERT_EQ(result.exitCode, 0) << result.screen;
    // The screen holds all that the terminal showed, so an echoed password would be found here.
    EXPECT_EQ(result.screen.find("geheim"), std::string::npos) << result.screen;
    EXPECT_EQ(ReadBytes(codedPath), CodecOutput(Direction::Encode, "geheim", plainPath));

    const std::string back = folder.File("back");
    // Decoding asks only once, and -q does not suppress the prompt, without which there would be
    // no password.
    const auto decoded =
        RunOnTerminal({"decode", "-q", codedPath, back}, {{"Passwort: ", "geheim\n"}});
    ASSERT_EQ(decoded.exitCode, 0) << decoded.screen;
    EXPECT_EQ(decoded.screen.find("wiederholen"), std::string::npos);
    EXPECT_EQ(ReadBytes(back), plain);
}

// Typed without the terminal's own line, whose length is limited: a password as long as a
// password file's first line may be is taken whole, and erasing still works.
TEST_F(KalveroCliTest, OnATerminalATypedPasswordIsTakenWholeAndCanBeCorrected) {
    std::string euros;
    // A euro sign takes three bytes in UTF-8, so 65536 of them make 196608 bytes, exactly the
    // longest password allowed.
    for (int i = 0; i < 64 * 1024; ++i) {
        euros += "€";
    }
    struct Case {
        const char* name;
        std::string typed;
        std::string sameAs;
    };
    // \177 and \b erase one character, however many bytes it has, and \025 (Ctrl-U) drops the
    // whole line. In "gehe€\177\177eim" the first erase takes the euro sign and the second the
    // "e", which leaves "geh" and, with "eim", "geheim". Erasing an empty line does nothing.
    const Case cases[] = {
        {"64_Ki_letters", std::string(64 * 1024, 'k'), std::string(64 * 1024, 'k')},
        {"64_Ki_euro_signs", euros, euros},
        {"erase", "geheimx\177", "geheim"},
        {"erase_with_backspace", "geheimx\b", "geheim"},
        {"erase_a_two_byte_character", "geheiö\177m", "geheim"},
        {"erase_a_three_byte_character", "gehe€\177\177eim", "geheim"},
        {"erase_more_than_typed", "x\177\177\177geheim", "geheim"},
        {"kill_the_line", "falsch\025geheim", "geheim"},
    };
    // A long password makes a pass per byte: a short file keeps that quick.
    WriteBytes(codedPath, PatternBytes(7, 3));
    const std::string back = folder.File("back");
    for (const Case& c : cases) {
        // The same password read from a file gives the expected bytes, so typing is measured
        // against a way of input that knows no erasing.
        WriteBytes(passwordPath, ToByteString(c.sameAs + "\n"));
        const auto expected = RunCli(Args("decode", codedPath, "-"));
        ASSERT_EQ(expected.exitCode, 0) << c.name << expected.err;
        std::filesystem::remove(back);
        // A decode is used because it asks for the password only once.
        const auto typed =
            RunOnTerminal({"decode", codedPath, back}, {{"Passwort: ", c.typed + "\n"}});
        ASSERT_EQ(typed.exitCode, 0) << c.name << typed.screen.substr(0, 500);
        EXPECT_EQ(ReadBytes(back), expected.out) << c.name;
    }

    std::filesystem::remove(back);
    // One byte more than the limit, 196609 in all. Such a password is refused and not cut, since a
    // shortened one would silently give other bytes.
    const auto tooLong =
        RunOnTerminal({"decode", codedPath, back}, {{"Passwort: ", euros + "x\n"}});
    EXPECT_EQ(tooLong.exitCode, 2) << tooLong.screen.substr(0, 500);
    EXPECT_NE(tooLong.screen.find("kalvero-cli: Das Passwort ist länger als 196608 Bytes."),
              std::string::npos)
        << tooLong.screen.substr(0, 500);
    EXPECT_FALSE(std::filesystem::exists(back));
}

// A signal that ends the program at the hidden prompt gives the terminal its echo back: every
// one that another process may send, the real-time ones too.
TEST_F(KalveroCliTest, OnATerminalASignalAtThePromptGivesTheEchoBack) {
    // The real-time signals are tried at the first, one further up and the last. Nothing is typed
    // in this test, so the program is still at the hidden prompt when the signal arrives.
    for (const int signal : {SIGINT, SIGTERM, SIGHUP, SIGQUIT, SIGUSR2, SIGPWR, SIGIO, SIGSTKFLT,
                             SIGRTMIN, SIGRTMIN + 5, SIGRTMAX}) {
        const auto result =
            RunOnTerminal({"encode", plainPath, codedPath},
                          {{"Passwort: ", "", std::chrono::milliseconds(100), signal}});
        // The echo must be restored before the program goes, yet it still has to end by the signal
        // that was sent.
        EXPECT_EQ(result.signal, signal) << strsignal(signal) << ": " << result.screen;
        EXPECT_TRUE(result.echoAtEnd) << strsignal(signal);
        EXPECT_FALSE(std::filesystem::exists(codedPath)) << strsignal(signal);
    }
}

TEST_F(KalveroCliTest, OnATerminalTwoDifferentPasswordsAreRefused) {
    // The two entries differ only in the case of the last letter, so the comparison must be exact.
    // It comes before the output is created.
    const auto result =
        RunOnTerminal({"encode", plainPath, codedPath},
                      {{"Passwort: ", "geheim\n"}, {"Passwort wiederholen: ", "geheiM\n"}});
    EXPECT_EQ(result.exitCode, 2);
    EXPECT_NE(result.screen.find("kalvero-cli: Die beiden Passwörter stimmen nicht überein."),
              std::string::npos)
        << result.screen;
    EXPECT_FALSE(std::filesystem::exists(codedPath));
}

TEST_F(KalveroCliTest, OnATerminalTheOverwriteQuestionTakesYesAndNoInBothLanguages) {
    // The question is matched in full, with the path and the space at its end. The capital N marks
    // the answer that an empty line gives.
    const std::string question =
        "Die Datei „" + codedPath + "“ existiert schon. Überschreiben? (j/N) ";
    struct Case {
        std::vector<std::string> answers; // each typed after the question shows again
        bool replaced;
    };
    // Case and surrounding spaces do not matter. An answer that is neither yes nor no, such as
    // "jein" or "ja nein", brings the question again, so those rows have more than one answer and
    // the last one decides.
    const Case cases[] = {
        {{"j"}, true},
        {{"J"}, true},
        {{"ja"}, true},
        {{"JA"}, true},
        {{"y"}, true},
        {{"Yes"}, true},
        {{"YES"}, true},
        {{" ja "}, true},
        {{""}, false},
        {{"n"}, false},
        {{"N"}, false},
        {{"nein"}, false},
        {{"Nein"}, false},
        {{"no"}, false},
        {{"NO"}, false},
        {{"vielleicht", "j"}, true},
        {{"ja nein", "n"}, false},
        {{"jein", "x", "YES"}, true},
    };
    // The input stays the same in all cases, so one expected result is enough.
    const ByteString coded = CodecOutput(Direction::Encode, "geheim", plainPath);
    for (const Case& c : cases) {
        const std::string name = ::testing::PrintToString(c.answers);
        // The output must exist before each run, or the question would not be asked.
        WriteBytes(codedPath, ToByteString("old"));
        std::vector<testing::TerminalStep> steps;
        for (const std::string& answer : c.answers) {
            steps.push_back({question, answer + "\n"});
        }
        const auto result = RunOnTerminal(Args("encode", plainPath, codedPath), steps);
        // Declining is not a success: the run ends with status 1, as it does for an existing
        // output without a terminal.
        EXPECT_EQ(result.exitCode, c.replaced ? 0 : 1) << name << result.screen;
        EXPECT_EQ(ReadBytes(codedPath), c.replaced ? coded : ToByteString("old")) << name;
        // Counts how often the question was shown. One showing per answer proves that an unclear
        // answer is asked about again and that a clear one ends the asking.
        std::size_t asked = 0;
        for (auto at = result.screen.find(question); at != std::string::npos;
             at = result.screen.find(question, at + 1)) {
            ++asked;
        }
        EXPECT_EQ(asked, c.answers.size()) << name << result.screen;
        if (!c.replaced) {
            EXPECT_NE(result.screen.find("wurde nicht überschrieben"), std::string::npos) << name;
        }
    }

    // Ctrl-D answers no, and what follows starts on a line of its own.
    WriteBytes(codedPath, ToByteString("old"));
    // Ctrl-D at the start of a line is the end of input and puts no line break on the screen. The
    // program has to write one itself, or its message would follow the question on the same line.
    const auto ended = RunOnTerminal(Args("encode", plainPath, codedPath), {{question, "\004"}});
    EXPECT_EQ(ended.exitCode, 1) << ended.screen;
    EXPECT_NE(ended.screen.find(question + "\r\nkalvero-cli: Die Datei „" + codedPath +
                                "“ wurde nicht überschrieben."),
              std::string::npos)
        << ended.screen;
    EXPECT_EQ(ReadBytes(codedPath), ToByteString("old"));
}

TEST_F(KalveroCliTest, CodedBytesNeverGoToATerminalButDecodedOnesMay) {
    // The password comes from a file, so there is nothing to type and the refusal is the program's
    // own decision about where the output would go.
    const auto result = RunOnTerminal(Args("encode", plainPath, "-"), {});
    EXPECT_EQ(result.exitCode, 2);
    EXPECT_NE(result.screen.find("kalvero-cli: Die Ausgabe ginge auf ein Terminal"),
              std::string::npos)
        << result.screen;

    const std::string text = "Lieber Hans,\nes geht mir gut.\n";
    WriteBytes(plainPath, ToByteString(text));
    ASSERT_EQ(RunCli(Args("encode", plainPath, codedPath)).exitCode, 0);
    // By "-" or by a name that leads to the terminal; a long run shows no progress line among
    // the text.
    for (const char* output : {"-", "/dev/tty", "/dev/stdout"}) {
        const auto decoded = RunOnTerminal(Args("decode", codedPath, output), {});
        EXPECT_EQ(decoded.exitCode, 0) << output << ": " << decoded.screen;
        // The terminal shows each line feed as a carriage return and a line feed.
        EXPECT_EQ(decoded.screen, "Lieber Hans,\r\nes geht mir gut.\r\n") << output;

        const std::string fifo = folder.File("fifo");
        // The FIFO of the previous round has to go first, because mkfifo fails if the name exists.
        std::filesystem::remove(fifo);
        ASSERT_EQ(::mkfifo(fifo.c_str(), 0600), 0);
        // Needs a thread of its own: opening a FIFO for writing waits for a reader, and the reader
        // starts only in RunOnTerminal() below, which in turn waits for the program to end.
        std::thread writer([&] {
            const int descriptor = ::open(fifo.c_str(), O_WRONLY);
            const ByteString coded = ReadBytes(codedPath);
            // Holds the input back for 1.5 seconds, longer than the second after which a progress
            // line would show.
            std::this_thread::sleep_for(std::chrono::milliseconds(1500));
            EXPECT_EQ(::write(descriptor, coded.data(), coded.size()),
                      static_cast<ssize_t>(coded.size()));
            ::close(descriptor);
        });
        const auto slow = RunOnTerminal(Args("decode", fifo, output), {});
        // The thread uses local variables by reference, so it has to end before they go out of
        // scope.
        writer.join();
        EXPECT_EQ(slow.exitCode, 0) << output << ": " << slow.screen;
        EXPECT_EQ(slow.screen, "Lieber Hans,\r\nes geht mir gut.\r\n") << output;
    }
}

// A run of more than a second shows the line and its last state, the flush to disk, then
// removes it; a short run and a quiet one show nothing.
TEST_F(KalveroCliTest, OnATerminalTheProgressLineShowsOnlyForALongRunAndVanishes) {
    const std::string fifo = folder.File("fifo");
    ASSERT_EQ(::mkfifo(fifo.c_str(), 0600), 0);
    // The slow input stretches the run beyond the second that the progress line waits for, without
    // needing a large file.
    testing::SlowFifoWriter writer(fifo, 3, B + 10, std::chrono::milliseconds(700));
    const auto shown = RunOnTerminal(Args("encode", fifo, codedPath), {});
    EXPECT_TRUE(writer.Join());
    ASSERT_EQ(shown.exitCode, 0) << shown.screen;
    EXPECT_NE(shown.screen.find(" MiB   "), std::string::npos) << shown.screen;
    EXPECT_NE(shown.screen.find("MiB/s"), std::string::npos) << shown.screen;
    EXPECT_NE(shown.screen.find("wird auf den Datenträger geschrieben"), std::string::npos)
        << shown.screen;
    // A carriage return goes to the start of the line, and the escape sequence clears it to the
    // end. As the last output, this leaves an empty line for the shell's prompt.
    EXPECT_TRUE(shown.screen.ends_with("\r\033[K")) << shown.screen;

    // Through standard output: no flush to disk, which a busy disk can make last a second.
    std::filesystem::remove(codedPath);
    CliSetup toFile;
    // Only standard output is redirected. The terminal is still there for messages, so an empty
    // screen shows that the program chose to write none.
    toFile.stdoutPath = codedPath;
    const auto brief = RunOnTerminal(Args("encode", plainPath, "-"), {}, toFile);
    ASSERT_EQ(brief.exitCode, 0) << brief.screen;
    EXPECT_EQ(brief.screen, "");
    EXPECT_EQ(ReadBytes(codedPath), CodecOutput(Direction::Encode, "geheim", plainPath));

    std::filesystem::remove(codedPath);
    const auto quiet =
        RunOnTerminal({"encode", "-q", "--password-file", passwordPath, plainPath, codedPath}, {});
    ASSERT_EQ(quiet.exitCode, 0) << quiet.screen;
    EXPECT_EQ(quiet.screen, "");
}

// A decode whose result looks like random bytes asks on standard error whether the password
// was right: not under -q, not for standard output, and naming the file among several.
TEST_F(KalveroCliTest, ARandomLookingDecodeAsksAboutThePassword) {
    std::string text;
    // Repeats the line until the text fills at least three blocks, which gives the check enough
    // bytes to tell text from noise.
    while (text.size() < 3 * B) {
        text += "Lieber Hans, wir sehen uns morgen um acht am alten Bahnhof.\n";
    }
    WriteBytes(plainPath, ToByteString(text));
    ASSERT_EQ(RunCli(Args("encode", plainPath, codedPath)).exitCode, 0);
    const std::string wrong = folder.File("wrong-pw");
    // One letter in the other case makes a different password, so the decoded bytes have no
    // likeness to the text.
    WriteBytes(wrong, ToByteString("geheIm\n"));
    const std::string question =
        "kalvero-cli: Das Ergebnis sieht nach Zufallsbytes aus – war das Passwort richtig?\n";
    const std::string back = folder.File("back");
    // The form with -o does not create its folder, so it has to exist before the run.
    std::filesystem::create_directory(folder.File("out"));
    struct Case {
        const char* name;
        std::vector<std::string> arguments;
        std::string err;
    };
    // The form with -o names the file in the question and adds a line with the count, even for a
    // single file. The last row encodes, where a result that looks random is expected.
    const std::vector<Case> cases = {
        {"right password", {"decode", "--password-file", passwordPath, codedPath, back}, ""},
        {"wrong password", {"decode", "--password-file", wrong, codedPath, back}, question},
        {"wrong password, -q", {"decode", "-q", "--password-file", wrong, codedPath, back}, ""},
        {"wrong password, to standard output",
         {"decode", "--password-file", wrong, codedPath, "-"},
         ""},
        {"wrong password, several files",
         {"decode", "--password-file", wrong, "-o", folder.File("out"), codedPath},
         "kalvero-cli: „" + folder.File("out") +
             "/coded“: Das Ergebnis sieht nach Zufallsbytes aus – war das Passwort richtig?\n"
             "kalvero-cli: 1 Datei entschlüsselt.\n"},
        {"encoding asks nothing", {"encode", "--password-file", wrong, plainPath, back}, ""},
    };
    for (const Case& c : cases) {
        // Both possible outputs are removed, since these runs have no -f. Removing a file that is
        // not there is no error.
        std::filesystem::remove(back);
        std::filesystem::remove(folder.File("out") + "/coded");
        const auto result = RunCli(c.arguments);
        // The status stays 0 even with the wrong password: without a checksum the program can only
        // suspect it, and the file has been written.
        EXPECT_EQ(result.exitCode, 0) << c.name;
        EXPECT_EQ(result.err, c.err) << c.name;
    }
}

} // namespace
} // namespace kalvero
